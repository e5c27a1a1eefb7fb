// The reason of a refusal: recorded by the session API's checks with the
// session's model, kept per thread and per session, the generic status text
// for anything else; and nothing sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "driver_test.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

using ::testing::IsEmpty;

// Opens sessions of a chosen model on the fake library, has their setters refuse a value, and
// reads the reason back. A refusing setter returns a negative status and records a text;
// vq42xx_refusal_text finds it again only for the same session, the same status and the same
// thread, and otherwise gives the status's generic text. The status is the position of the refused
// argument after the session, negated: a sweep's stop is the third, hence -3.
class Refusals : public DriverTest {
protected:
    void TearDown() override {
        // Closes the sessions before the base class takes down its part. One that a test has
        // closed already is closed again here, and the result is ignored.
        for (const vq42xx_session session : opened_) vq42xx_close(session);
        DriverTest::TearDown();
    }

    vq42xx_session Open(const char *model) {
        // Queued before the open, which reads it as the identification; the model in it decides
        // the limits the session checks against.
        fake.QueueReply(std::string("VQ Instruments,") + model + ",SN0001,1.0\n");
        vq42xx_session session = 0;
        EXPECT_EQ(vq42xx_open(nullptr, "@fake", &session), visa::VI_SUCCESS);
        opened_.push_back(session);
        // Forgets what the open itself sent, so that a later look at the calls shows only those of
        // the test.
        fake.ClearCalls();
        return session;
    }

    static std::string Text(vq42xx_session session, int status) {
        char text[256];
        // Plain success also means that the text was not cut, which would give
        // VQ42XX_SUCCESS_MAX_CNT.
        EXPECT_EQ(vq42xx_refusal_text(session, status, text, sizeof text), VQ42XX_SUCCESS);
        return text;
    }

private:
    std::vector<vq42xx_session> opened_;
};

TEST_F(Refusals, TheTextNamesTheKeyTheValueAndTheRangeOfTheSessionsModel) {
    const vq42xx_session small = Open("VQ4210"), large = Open("VQ4220");
    EXPECT_EQ(vq42xx_setSweep(small, 0, 100, 30e6, 1, 0, 0, 0, 0), -3);
    EXPECT_EQ(Text(small, -3), "stop 30 MHz refused: from 1 uHz to 25 MHz, the VQ4210's maximum");
    EXPECT_THAT(fake.calls(), IsEmpty());
    // The same 30 MHz passes on the VQ4220 while the other session is open, so the limit belongs
    // to the session. This call does send, hence the clearing after it.
    EXPECT_EQ(vq42xx_setSweep(large, 0, 100, 30e6, 1, 0, 0, 0, 0), VQ42XX_SUCCESS);
    fake.ClearCalls();

    EXPECT_EQ(vq42xx_setSweep(small, 0, 100, 1e3, 1, 5, 0, 0, 0), -5);
    EXPECT_EQ(Text(small, -5), "source 5 refused: one of internal, external, manual");
    EXPECT_EQ(vq42xx_MainOut(small, 2, VQ4210_ON), -1);
    EXPECT_EQ(Text(small, -1), "channel 2 refused: 0 or 1");
    EXPECT_EQ(vq42xx_MainSym(small, 0, VQ4210_WAVE_RAMP, 85), -3);
    EXPECT_EQ(Text(small, -3), "symmetry 85 % refused: from 20 % to 80 %");
    // For noise the amplitude argument is checked as the standard deviation, and the text names
    // that key.
    EXPECT_EQ(vq42xx_MainAmplitude(small, 0, VQ4210_WAVE_NOISE, 0.0001), -2);
    EXPECT_EQ(Text(small, -2), "stdev 100 uV refused: from 500 uV to 20 V");
    EXPECT_EQ(vq42xx_play(small, 0, 11), -2);
    EXPECT_EQ(Text(small, -2), "store 11 refused: a whole number from 1 to 10");
    EXPECT_EQ(vq42xx_set_delay(small, 0, -1e-3), -2);
    EXPECT_EQ(Text(small, -2), "delay -1 ms refused: from 0 s to 1000000 s");
    EXPECT_EQ(vq42xx_sweep_off(small, -1), -1);
    EXPECT_EQ(Text(small, -1), "channel -1 refused: 0 or 1");
    EXPECT_THAT(fake.calls(), IsEmpty());
}

TEST_F(Refusals, AnotherStatusGetsItsGenericText) {
    const vq42xx_session session = Open("VQ4220");
    EXPECT_EQ(vq42xx_setBurst(session, 0, VQ4210_BURST_NCYCLE, 0, 0, 0.01, 0, 0, 0), -7);
    EXPECT_EQ(Text(session, -7), "cycles 0 refused: a whole number from 1 to 50000");
    // The session has a record, but for -7, so -2 gets the generic text.
    EXPECT_EQ(Text(session, -2), vq42xx_status_text(-2));
    EXPECT_EQ(Text(session, VQ42XX_ERROR_TMO), vq42xx_status_text(VQ42XX_ERROR_TMO));
    EXPECT_EQ(Text(session + 1000, -7), vq42xx_status_text(-7));
    // The record outlives the session, for a message written after the close.
    vq42xx_close(session);
    EXPECT_EQ(Text(session, -7), "cycles 0 refused: a whole number from 1 to 50000");
}

TEST_F(Refusals, EachSessionKeepsItsOwn) {
    const vq42xx_session first = Open("VQ4220"), second = Open("VQ4220");
    // Both calls return -3, since the third argument is the depth for AM and the deviation for PM;
    // only the session can tell the two records apart.
    EXPECT_EQ(vq42xx_setModulation(first, 0, VQ4210_MOD_AM, 500, 100, 0, 0, 0), -3);
    EXPECT_EQ(vq42xx_setModulation(second, 0, VQ4210_MOD_PM, 400, 100, 0, 0, 0), -3);
    EXPECT_EQ(Text(first, -3), "depth 500 % refused: from 0 % to 120 %");
    EXPECT_EQ(Text(second, -3), "deviation 400 deg refused: from 0 deg to 360 deg");
}

TEST_F(Refusals, EachThreadKeepsItsOwn) {
    const vq42xx_session session = Open("VQ4220");
    EXPECT_EQ(vq42xx_MainFreq(session, 0, 60e6), -2);
    std::string other_before, other_after;
    // The thread uses the same session and the same status, -2, so nothing but the thread
    // separates the records. Joining at once makes its strings ready to read below.
    std::thread([&] {
        other_before = Text(session, -2);
        EXPECT_EQ(vq42xx_MainPhase(session, 0, 400), -2);
        other_after = Text(session, -2);
    }).join();
    EXPECT_EQ(other_before, vq42xx_status_text(-2));
    EXPECT_EQ(other_after, "phase 400 deg refused: from 0 deg to 360 deg");
    EXPECT_EQ(Text(session, -2), "frequency 60 MHz refused: from 1 uHz to 50 MHz, the VQ4220's maximum");
}

TEST_F(Refusals, TheTextIsCutToTheBufferAndBadBuffersAreRefused) {
    const vq42xx_session session = Open("VQ4220");
    EXPECT_EQ(vq42xx_MainFreq(session, 0, 60e6), -2);
    char text[10];
    // A cut text is reported by a status of its own, unlike in vq42xx_check, and still ends with a
    // terminator after nine characters.
    EXPECT_EQ(vq42xx_refusal_text(session, -2, text, sizeof text), VQ42XX_SUCCESS_MAX_CNT);
    EXPECT_STREQ(text, "frequency");
    EXPECT_EQ(vq42xx_refusal_text(session, -2, nullptr, 10), -2);
    EXPECT_EQ(vq42xx_refusal_text(session, -2, text, 0), -3);
}

}  // namespace
}  // namespace vq::test
