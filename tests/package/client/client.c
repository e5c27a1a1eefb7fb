/*
 * A client of the installed libraries, as a user builds it: the 19 functions
 * on the simulated instrument (VQ4210_VISA=@sim in the environment), the
 * session API on a simulated VQ4210, and the version the library reports
 * against the one its package was found with (VQ_EXPECTED_VERSION). Prints
 * each check; exits 1 when any failed.
 */
#include <stdio.h>
#include <string.h>

#include <vq4210-4220.h>
#include <vq42xx.h>

static int failures = 0;

static void check(int passed, const char *what) {
    printf("%s: %s\n", passed ? "ok" : "FAILED", what);
    failures += !passed;
}

static int near(double value, double expected) {
    double difference = value - expected;
    return difference < 1e-9 && difference > -1e-9;
}

static void check_functions(void) {
    int wave, state;
    double freq, ampl, offset, phase, duty;
    check(vq4210_init() == 0, "vq4210_init finds the simulated instrument");
    check(vq4210_SendSetup(VQ4210_CHANNEL_1, VQ4210_WAVE_SQUARE, 1500.0, 2.0, 0.5, 0.0, 25.0, VQ4210_ON) == 0,
          "vq4210_SendSetup writes channel 1");
    check(vq4210_Setup(VQ4210_CHANNEL_1, &wave, &freq, &ampl, &offset, &phase, &duty, &state) == 0 &&
              wave == VQ4210_WAVE_SQUARE && near(freq, 1500.0) && near(ampl, 2.0) && near(offset, 0.5) &&
              near(duty, 25.0) && state == VQ4210_ON,
          "vq4210_Setup reads channel 1 back as written");
    check(vq4210_close() == 0, "vq4210_close");
}

static void check_sessions(void) {
    vq42xx_session session;
    struct vq42xx_identity identity;
    check(vq42xx_open(NULL, "@sim:VQ4210", &session) == 0, "vq42xx_open opens a simulated VQ4210");
    check(vq42xx_identity(session, &identity) == 0 && strcmp(identity.model, "VQ4210") == 0 &&
              near(identity.max_frequency, 25e6),
          "vq42xx_identity names the VQ4210 and its 25 MHz ceiling");
    check(vq42xx_MainFreq(session, VQ4210_CHANNEL_1, 40e6) == -2 &&
              strcmp(vq42xx_status_name(-2), "ARGUMENT_2") == 0,
          "vq42xx_MainFreq refuses 40 MHz on the VQ4210 as its second argument");
    check(vq42xx_close(session) == 0, "vq42xx_close");
}

int main(void) {
    printf("library version %s, package version %s\n", vq42xx_version(), VQ_EXPECTED_VERSION);
    check(strcmp(vq42xx_version(), VQ_EXPECTED_VERSION) == 0, "the library is the version its package names");
    check_functions();
    check_sessions();
    return failures == 0 ? 0 : 1;
}
