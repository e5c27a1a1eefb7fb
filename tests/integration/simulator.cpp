/*
 * Runs each integration test against two simulated instruments at power-on and collects the
 * commands they refuse. Set-up installs a delay recorder, resets the instruments and connects the
 * driver. Each reset first copies the error records into the fixture, so refusals survive the
 * resets made during a test, and tear-down resets once more before it checks that the list is
 * empty. The per-channel check compares whole channel states with a power-on state that has one
 * change applied.
 */
#include "simulator.h"

#include <gmock/gmock.h>

#include "fake_visa.h"
#include "platform/timing.h"
#include "vq4210-4220.h"

namespace vq::sim {

void PrintTo(const Channel &c, std::ostream *out) {
    const BasicWave &w = c.wave;
    const Modulation &m = c.modulation;
    *out << "{wave " << w.type << " FRQ " << w.frequency << " AMP " << w.amplitude << " STDEV " << w.deviation
         << " OFST " << w.offset << " MEAN " << w.mean << " PHSE " << w.phase << " DUTY " << w.duty << " SYM "
         << w.symmetry << " DLY " << w.delay << "; output " << c.output << "; modulation " << m.state << ' ' << m.type
         << " DEPTH " << m.depth << " FRQ " << m.frequency << " DEVI " << m.frequency_deviation << '/'
         << m.phase_deviation << " KFRQ " << m.key_frequency << " HFRQ " << m.hop_frequency << ' ' << m.shape << ' '
         << m.source << "; sweep " << c.sweep.state << " TIME " << c.sweep.time << " START " << c.sweep.start
         << " STOP " << c.sweep.stop << ' ' << c.sweep.source << ' ' << c.sweep.trigger_output << ' ' << c.sweep.mode
         << ' ' << c.sweep.direction << " MTRIG " << c.sweep.manual_triggers << "; burst " << c.burst.state << ' '
         << c.burst.kind << " STPS " << c.burst.start_phase << " PRD " << c.burst.period << ' ' << c.burst.source << ' '
         << c.burst.edge << " TIME " << c.burst.cycles << ' ' << c.burst.polarity << " MTRIG "
         << c.burst.manual_triggers << "; arb " << c.arb_index << '}';
}

}  // namespace vq::sim

namespace vq::test {
namespace {

constexpr sim::Model kModels[] = {sim::Model::VQ4210, sim::Model::VQ4220};

// A free function has no fixture to write to, so the pauses go to a static vector. It returns at
// once, which keeps the tests from sleeping.
void RecordDelay(double seconds) { SimIntegration::delays.push_back(seconds); }

}  // namespace

std::vector<double> SimIntegration::delays;

void SimIntegration::SetUp() {
    timing::SetDelayHandler(RecordDelay);
    ResetInstruments();
    // The reset may have gathered errors left from before this test; clearing after it keeps them
    // out of this test's check.
    errors_.clear();
    ASSERT_EQ(Connect("@sim"), 0);
}

void SimIntegration::TearDown() {
    vq4210_close();
    // This reset gathers the last error records, so it has to come before the check on errors_.
    ResetInstruments();
    EXPECT_THAT(errors_, ::testing::IsEmpty());
    timing::SetDelayHandler(nullptr);
    SetEnvironment("VQ4210_VISA", nullptr);
}

void SimIntegration::ResetInstruments() {
    for (const sim::Model model : kModels) {
        sim::Instrument &instrument = visa::SimulatedInstrument(model);
        const char *name = model == sim::Model::VQ4210 ? "VQ4210: " : "VQ4220: ";
        // Copied before Reset, with the model in front, so that a failure at the end of the test
        // tells which instrument refused.
        for (const std::string &error : instrument.errors()) errors_.push_back(name + error);
        instrument.Reset();
    }
}

int SimIntegration::Connect(const char *setting) {
    vq4210_close();
    SetEnvironment("VQ4210_VISA", setting);
    // The end of the setting decides: "@sim" and "@sim:VQ4220" both select the VQ4220.
    model_ = std::string_view(setting).ends_with("VQ4210") ? sim::Model::VQ4210 : sim::Model::VQ4220;
    // Cleared just before vq4210_init, so the vector then starts with the pauses of this
    // connection.
    delays.clear();
    return vq4210_init();
}

void SimIntegration::ExpectOnlyChanges(std::initializer_list<ChannelChange> changes) {
    const sim::Channel power_on{};
    for (const ChannelChange &c : changes) {
        for (const int channel : {VQ4210_CHANNEL_1, VQ4210_CHANNEL_2}) {
            ResetInstruments();
            EXPECT_EQ(c.call(channel), 0) << c.what << ", channel " << channel;
            sim::Channel expected = power_on;
            c.change(expected);
            // The driver counts channels from 0 and the simulator from 1: channel 0 gives changed
            // 1 and other 2, channel 1 gives changed 2 and other 1.
            const int changed = channel + 1, other = 3 - changed;
            EXPECT_EQ(Instrument().channel(changed), expected) << c.what << ", channel " << channel;
            EXPECT_EQ(Instrument().channel(other), power_on)
                << c.what << ", channel " << channel << " changed the other";
        }
    }
}

}  // namespace vq::test
