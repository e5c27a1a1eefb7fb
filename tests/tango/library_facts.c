/* What the session API says, for the Tango server's tests to compare with:
 *   library_facts status N...            the name, a tab and the text of each status
 *   library_facts ranges MODEL WAVE      a channel's settings' ranges for the model and the wave,
 *                                        one line each: key, min, max, unit (tabs between)
 *   library_facts check MODEL KEY WAVE VALUE
 *                                        the code and the refusal text of a channel setting's check
 * MODEL is "VQ4210" or "VQ4220", WAVE a wave code, KEY a setting's key ("frequency", ...). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vq42xx.h"

static int print_statuses(int count, char **statuses) {
    for (int i = 0; i < count; ++i) {
        const int status = (int)strtol(statuses[i], NULL, 10);
        printf("%s\t%s\n", vq42xx_status_name(status), vq42xx_status_text(status));
    }
    return 0;
}

/* The channel's settings are the quantities from the frequency to the mean. */
static int quantity_of(const char *key) {
    for (int quantity = VQ42XX_FREQUENCY; quantity <= VQ42XX_MEAN; ++quantity) {
        struct vq42xx_range range;
        if (vq42xx_range(NULL, quantity, -1, &range) == VQ42XX_SUCCESS && strcmp(range.key, key) == 0) return quantity;
    }
    return -1;
}

static int print_ranges(const char *model, int wave) {
    for (int quantity = VQ42XX_FREQUENCY; quantity <= VQ42XX_MEAN; ++quantity) {
        struct vq42xx_range range;
        if (vq42xx_range(model, quantity, wave, &range) != VQ42XX_SUCCESS) continue;
        printf("%s\t%.17g\t%.17g\t%s\n", range.key, range.min, range.max, range.unit);
    }
    return 0;
}

static int print_check(const char *model, const char *key, int wave, double value) {
    char reason[256] = "";
    const int quantity = quantity_of(key);
    if (quantity < 0) {
        fprintf(stderr, "no setting %s\n", key);
        return 2;
    }
    printf("%d\t%s\n", vq42xx_check(model, quantity, wave, value, reason, sizeof reason), reason);
    return 0;
}

int main(int argc, char **argv) {
    if (argc >= 2 && strcmp(argv[1], "status") == 0) return print_statuses(argc - 2, argv + 2);
    if (argc == 4 && strcmp(argv[1], "ranges") == 0) return print_ranges(argv[2], atoi(argv[3]));
    if (argc == 6 && strcmp(argv[1], "check") == 0) return print_check(argv[2], argv[3], atoi(argv[4]), atof(argv[5]));
    fprintf(stderr, "usage: library_facts status N... | ranges MODEL WAVE | check MODEL KEY WAVE VALUE\n");
    return 2;
}
