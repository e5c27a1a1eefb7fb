// The session API's operations beyond the 19 functions against the simulated
// instrument: the modes switch on and off per channel, the pulse delay, play
// and the recall's header reach the instrument and come back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator.h"
#include "vq4210-4220.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

// Holds one session on the simulator for each test, in place of the connection the base fixture
// makes. Tests drive the instrument through session_ and check the result in the simulator through
// Instrument().
class SimSessionOperations : public SimIntegration {
protected:
    void SetUp() override {
        SimIntegration::SetUp();
        vq4210_close();  // the instrument opens once at a time
        // A fatal failure in SetUp keeps the test body from running, so the tests can use session_
        // without checking it.
        ASSERT_EQ(vq42xx_open(nullptr, "@sim", &session_), 0);
    }
    void TearDown() override {
        // The session goes first, mirroring SetUp, so that the base fixture takes down an
        // instrument no longer in use.
        vq42xx_close(session_);
        SimIntegration::TearDown();
    }

    vq42xx_session session_ = 0;
};

TEST_F(SimSessionOperations, EachModeSwitchesOffOnItsChannelAlone) {
    const struct {
        const char *what;
        // The switch-on calls differ in their arguments, so each is wrapped to the common shape of
        // session and channel. The switch-off functions already have that shape and are listed
        // directly.
        int (*on)(vq42xx_session, int);
        int(VQ42XX_CALL *off)(vq42xx_session, int);
        std::string_view (*state)(const sim::Channel &);
    } modes[] = {
        {"modulation",
         [](vq42xx_session s, int ch) {
             return vq42xx_setModulation(s, ch, VQ4210_MOD_FM, 0, 100, 50, VQ4210_SHAPE_SINE, VQ4210_SOURCE_INT);
         },
         vq42xx_modulation_off, [](const sim::Channel &c) { return c.modulation.state; }},
        {"sweep", [](vq42xx_session s, int ch) { return vq42xx_setSweep(s, ch, 100, 1e4, 1, 0, 0, 0, 0); },
         vq42xx_sweep_off, [](const sim::Channel &c) { return c.sweep.state; }},
        {"burst", [](vq42xx_session s, int ch) { return vq42xx_setBurst(s, ch, 0, 0, 0, 0.01, 0, 3, 0); },
         vq42xx_burst_off, [](const sim::Channel &c) { return c.burst.state; }},
    };
    for (const auto &mode : modes) {
        // Each channel takes its turn as the one switched off, so an off that always hit the same
        // channel would fail in one of the two rounds.
        for (const int channel : {0, 1}) {
            const int other = 1 - channel;
            ASSERT_EQ(mode.on(session_, channel), 0) << mode.what;
            ASSERT_EQ(mode.on(session_, other), 0) << mode.what;
            // The driver counts channels from 0 and the simulator from 1, hence the + 1.
            EXPECT_EQ(mode.state(Instrument().channel(channel + 1)), "ON") << mode.what;
            ASSERT_EQ(mode.off(session_, channel), 0) << mode.what;
            EXPECT_EQ(mode.state(Instrument().channel(channel + 1)), "OFF") << mode.what << " " << channel;
            EXPECT_EQ(mode.state(Instrument().channel(other + 1)), "ON") << mode.what << " the other channel";
            // Leaves the mode off on both channels, so the next round's check for ON can't pass on
            // a leftover.
            ASSERT_EQ(mode.off(session_, other), 0) << mode.what;
        }
    }
    // An off keeps the settings the instrument holds.
    EXPECT_EQ(Instrument().channel(1).sweep.stop, 1e4);
    EXPECT_EQ(Instrument().channel(2).burst.cycles, 3);
}

TEST_F(SimSessionOperations, EveryWaveReadsBackTheSettingsItHas) {
    for (int wave = VQ4210_WAVE_SINE; wave <= VQ4210_WAVE_DC; ++wave) {
        // The same numbers go to every wave, whether or not it has such a setting, and must be
        // accepted each time.
        ASSERT_EQ(vq42xx_SendSetup(session_, 1, wave, 2e3, 3, 0.5, 45, 30, VQ4210_ON), 0) << wave;
        ASSERT_EQ(vq42xx_set_delay(session_, 1, 0.004), 0) << wave;
        vq42xx_channel readback{};
        ASSERT_EQ(vq42xx_read_channel(session_, 1, &readback), 0) << wave;
        EXPECT_EQ(readback.wave, wave);
        // The mask read back has to agree with the one the driver announces for the wave without
        // asking an instrument.
        EXPECT_EQ(readback.settings, vq42xx_wave_settings(wave)) << wave;
        EXPECT_EQ(readback.output, VQ4210_ON);
        // Some fields share a sent value because one argument of SendSetup serves several
        // settings: the 3 is an amplitude or a standard deviation, the 0.5 an offset or a mean,
        // the 30 a duty or a symmetry.
        const struct {
            unsigned bit;
            double vq42xx_channel::*field;
            double sent;
        } settings[] = {
            {VQ42XX_HAS_FREQUENCY, &vq42xx_channel::frequency, 2e3},
            {VQ42XX_HAS_AMPLITUDE, &vq42xx_channel::amplitude, 3},
            {VQ42XX_HAS_STDEV, &vq42xx_channel::stdev, 3},
            {VQ42XX_HAS_OFFSET, &vq42xx_channel::offset, 0.5},
            {VQ42XX_HAS_MEAN, &vq42xx_channel::mean, 0.5},
            {VQ42XX_HAS_PHASE, &vq42xx_channel::phase, 45},
            {VQ42XX_HAS_DUTY, &vq42xx_channel::duty, 30},
            {VQ42XX_HAS_SYMMETRY, &vq42xx_channel::symmetry, 30},
            {VQ42XX_HAS_DELAY, &vq42xx_channel::delay, 0.004},
        };
        for (const auto &setting : settings) {
            // A setting the wave lacks has to read as 0 even though a value was sent for it. A
            // sine without a duty must not show the 30.
            const double expected = (readback.settings & setting.bit) != 0 ? setting.sent : 0.0;
            EXPECT_EQ(readback.*setting.field, expected) << wave << " bit " << setting.bit;
        }
    }
    EXPECT_EQ(Instrument().channel(2).wave.delay, 0.004);
}

TEST_F(SimSessionOperations, AStoredWaveformPlaysAndRecallsWithItsHeader) {
    std::vector<int> samples(VQ4210_ARB_POINTS);
    // A rising ramp in which no two samples are equal, so lost, swapped or shifted samples show up
    // in the comparison.
    for (int i = 0; i < VQ4210_ARB_POINTS; ++i) samples[i] = i - 8192;
    ASSERT_EQ(vq42xx_ArbStores(session_, 4, "steps 2", 1250, 2.5, -0.75, samples.data()), 0);
    ASSERT_EQ(vq42xx_play(session_, 1, 4), 0);
    // Store n is waveform index 49 + n, so store 4 is selected as 53.
    EXPECT_EQ(Instrument().channel(2).arb_index, 53);
    EXPECT_EQ(Instrument().channel(2).wave.type, "ARB");
    EXPECT_EQ(Instrument().channel(1).wave.type, "SINE") << "the other channel";

    std::vector<int> recalled(VQ4210_ARB_POINTS);
    vq42xx_store_info info{};
    ASSERT_EQ(vq42xx_recall(session_, 4, recalled.data(), &info), 0);
    EXPECT_EQ(recalled, samples);
    EXPECT_STREQ(info.name, "steps 2");
    // 1250, 2.5 and -0.75 are exact in binary floating point, so exact comparison is justified if
    // the text conversions are right.
    EXPECT_EQ(info.frequency, 1250);
    EXPECT_EQ(info.amplitude, 2.5);
    EXPECT_EQ(info.offset, -0.75);
}

}  // namespace
}  // namespace vq::test
