// Identification, the basic waveform and the output against the simulated
// instrument.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulator.h"
#include "vq4210-4220.h"

namespace vq::test {
namespace {

using ::testing::ElementsAre;

// The seven values that vq4210_Setup reads, in the order of its parameters. They are compared with
// exact floating-point equality, so a value that loses digits on its way to the instrument or back
// fails the test.
struct Settings {
    int function;
    double freq, ampl, offset, phase, duty;
    int state;

    bool operator==(const Settings &) const = default;
};

// Without this, GoogleTest would print a failed comparison as raw bytes.
std::ostream &operator<<(std::ostream &out, const Settings &s) {
    return out << "{" << s.function << ", " << s.freq << ", " << s.ampl << ", " << s.offset << ", " << s.phase << ", "
               << s.duty << ", " << s.state << "}";
}

// Each value starts at -1, so a field the driver leaves untouched does not pass for the 0 it gives
// for settings a type does not show. A failed read is reported here, and the settings are returned
// all the same.
Settings ReadBack(int channel) {
    Settings read{-1, -1.0, -1.0, -1.0, -1.0, -1.0, -1};
    EXPECT_EQ(vq4210_Setup(channel, &read.function, &read.freq, &read.ampl, &read.offset, &read.phase, &read.duty,
                           &read.state),
              0);
    return read;
}

using SimWaveform = SimIntegration;

TEST_F(SimWaveform, InitIdentifiesBothModelsAndTheirCeilings) {
    struct Case {
        const char *setting;
        double ceiling;
    };
    for (const Case &c : {Case{"@sim", 50e6}, Case{"@sim:VQ4220", 50e6}, Case{"@sim:VQ4210", 25e6}}) {
        ASSERT_EQ(Connect(c.setting), 0) << c.setting;
        // Connect cleared the record, so these are the pauses of this one vq4210_init.
        EXPECT_THAT(delays, ElementsAre(0.1, 0.2)) << c.setting;
        EXPECT_EQ(vq4210_MainFreq(VQ4210_CHANNEL_1, c.ceiling), 0) << c.setting;
        EXPECT_EQ(Instrument().channel(1).wave.frequency, c.ceiling) << c.setting;
        // The ceiling itself is taken and the smallest step tried above it is refused: 50 MHz *
        // 1.000001 is 50 Hz too much, 25 MHz * 1.000001 is 25 Hz too much. The status -2 names the
        // second argument, the frequency.
        EXPECT_EQ(vq4210_MainFreq(VQ4210_CHANNEL_1, c.ceiling * 1.000001), -2) << c.setting;
    }
}

TEST_F(SimWaveform, InitCloseInitReconnectsAndAnotherInitWhileConnectedDoesToo) {
    // The output is off at power-on, so finding it on after the reconnections shows that neither
    // close nor init resets the instrument.
    ASSERT_EQ(vq4210_MainOut(VQ4210_CHANNEL_2, VQ4210_ON), 0);
    EXPECT_EQ(vq4210_close(), 0);
    EXPECT_EQ(vq4210_init(), 0);
    EXPECT_EQ(vq4210_init(), 0) << "the earlier connection's lock is released first";
    EXPECT_EQ(ReadBack(VQ4210_CHANNEL_2).state, VQ4210_ON) << "the instrument stayed on between connections";
}

// What vq4210_SendSetup writes, vq4210_Setup reads back, over the values each
// type shows; the others read 0 (for PULSE the phase is its delay, 0 at power-on).
TEST_F(SimWaveform, SetupReadsBackWhatSendSetupWroteForEveryTypeOnBothChannels) {
    struct Case {
        Settings written;
        Settings read;
    };
    // In each pair the first settings are the arguments and the second what comes back. The SINE
    // row writes a duty of 30 and reads 0, as a sine shows no duty, while the RAMP row gets its 75
    // back as duty although the instrument keeps it as symmetry.
    const Case cases[] = {
        {{VQ4210_WAVE_SINE, 1234.5, 2.5, -1.25, 90, 30, 1}, {VQ4210_WAVE_SINE, 1234.5, 2.5, -1.25, 90, 0, 1}},
        {{VQ4210_WAVE_SQUARE, 2e6, 1, 0.5, 45, 20.5, 0}, {VQ4210_WAVE_SQUARE, 2e6, 1, 0.5, 45, 20.5, 0}},
        {{VQ4210_WAVE_RAMP, 500, 3, 1, 180, 75, 1}, {VQ4210_WAVE_RAMP, 500, 3, 1, 180, 75, 1}},
        {{VQ4210_WAVE_PULSE, 1e4, 4, -2, 30, 10, 1}, {VQ4210_WAVE_PULSE, 1e4, 4, -2, 0, 10, 1}},
        {{VQ4210_WAVE_NOISE, 1000, 0.125, 0.5, 0, 50, 1}, {VQ4210_WAVE_NOISE, 0, 0.125, 0.5, 0, 0, 1}},
        {{VQ4210_WAVE_ARB, 50e6, 0.004, 10, 360, 50, 0}, {VQ4210_WAVE_ARB, 50e6, 0.004, 10, 360, 0, 0}},
        {{VQ4210_WAVE_DC, 1e-6, 20, -10, 0, 100, 1}, {VQ4210_WAVE_DC, 0, 0, -10, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        const Settings &w = c.written;
        ExpectOnlyChanges(
            {{"SendSetup",
              [&](int channel) {
                  // The read-back has to happen inside the call, while the channel still holds the
                  // settings: ExpectOnlyChanges resets the instruments before the next one.
                  const int status =
                      vq4210_SendSetup(channel, w.function, w.freq, w.ampl, w.offset, w.phase, w.duty, w.state);
                  EXPECT_EQ(ReadBack(channel), c.read) << "function " << w.function << ", channel " << channel;
                  return status;
              },
              [&](sim::Channel &expected) {
                  // For noise the amplitude and offset arguments land in the deviation and the
                  // mean, and the channel's own amplitude and offset must stay at power-on.
                  const bool noise = w.function == VQ4210_WAVE_NOISE;
                  // Indexed by the wave constant, so the order of the names must follow the
                  // constants' values.
                  static constexpr const char *kTypes[] = {"SINE", "SQUARE", "RAMP", "PULSE", "NOISE", "ARB", "DC"};
                  expected.wave.type = kTypes[w.function];
                  // The frequency is stored for every type, even one that does not show it: the DC
                  // row stores 1e-6 Hz and still reads back 0.
                  expected.wave.frequency = w.freq;
                  (noise ? expected.wave.deviation : expected.wave.amplitude) = w.ampl;
                  (noise ? expected.wave.mean : expected.wave.offset) = w.offset;
                  expected.wave.phase = w.phase;
                  // The duty argument becomes the duty of a square or pulse and the symmetry of a
                  // ramp. For the other types it changes nothing, so the SINE row's 30 must leave
                  // both fields at power-on.
                  if (w.function == VQ4210_WAVE_SQUARE || w.function == VQ4210_WAVE_PULSE) {
                      expected.wave.duty = w.duty;
                  }
                  if (w.function == VQ4210_WAVE_RAMP) expected.wave.symmetry = w.duty;
                  expected.output = w.state == VQ4210_ON ? "ON" : "OFF";
              }}});
    }
}

// Each single-setting function changes exactly its own field, on its channel.
TEST_F(SimWaveform, EverySingleSettingChangesExactlyItsField) {
    // The wave argument of MainAmplitude, MainOffset and MainSym only selects the field. The
    // channel is a sine before each call, so an amplitude given for NOISE must change the
    // deviation and leave the type a sine.
    ExpectOnlyChanges({
        {"type", [](int ch) { return vq4210_ConfigMain(ch, VQ4210_WAVE_PULSE); },
         [](sim::Channel &c) { c.wave.type = "PULSE"; }},
        {"frequency", [](int ch) { return vq4210_MainFreq(ch, 12345.678); },
         [](sim::Channel &c) { c.wave.frequency = 12345.678; }},
        {"amplitude", [](int ch) { return vq4210_MainAmplitude(ch, VQ4210_WAVE_SINE, 7.5); },
         [](sim::Channel &c) { c.wave.amplitude = 7.5; }},
        {"noise deviation", [](int ch) { return vq4210_MainAmplitude(ch, VQ4210_WAVE_NOISE, 0.001); },
         [](sim::Channel &c) { c.wave.deviation = 0.001; }},
        {"offset", [](int ch) { return vq4210_MainOffset(ch, VQ4210_WAVE_SQUARE, -3.25); },
         [](sim::Channel &c) { c.wave.offset = -3.25; }},
        {"noise mean", [](int ch) { return vq4210_MainOffset(ch, VQ4210_WAVE_NOISE, 2); },
         [](sim::Channel &c) { c.wave.mean = 2; }},
        {"square duty", [](int ch) { return vq4210_MainSym(ch, VQ4210_WAVE_SQUARE, 20); },
         [](sim::Channel &c) { c.wave.duty = 20; }},
        {"pulse duty", [](int ch) { return vq4210_MainSym(ch, VQ4210_WAVE_PULSE, 80); },
         [](sim::Channel &c) { c.wave.duty = 80; }},
        {"ramp symmetry", [](int ch) { return vq4210_MainSym(ch, VQ4210_WAVE_RAMP, 33.5); },
         [](sim::Channel &c) { c.wave.symmetry = 33.5; }},
        {"phase", [](int ch) { return vq4210_MainPhase(ch, 270); }, [](sim::Channel &c) { c.wave.phase = 270; }},
        {"output", [](int ch) { return vq4210_MainOut(ch, VQ4210_ON); }, [](sim::Channel &c) { c.output = "ON"; }},
    });
}

}  // namespace
}  // namespace vq::test
