// Modulation, sweep, burst, their manual triggers and the arbitrary waveform
// selection against the simulated instrument.
#include <gtest/gtest.h>

#include "simulator.h"
#include "vq4210-4220.h"

namespace vq::test {
namespace {

using SimModes = SimIntegration;

// Each row names a call and an edit that describes what the call should change on its channel.
// Arguments a mode has no use for get filler such as 9 or 99, and no edit mentions them, so a
// filler value reaching the instrument contradicts the row.
TEST_F(SimModes, EachCallReachesExactlyItsSettings) {
    ExpectOnlyChanges({
        {"AM",
         [](int ch) {
             // Only the 9, passed where FM takes its deviation, is filler here. The edit leaves
             // the type alone, so the row relies on a fresh channel already being set to AM.
             return vq4210_setModulation(ch, VQ4210_MOD_AM, 80, 250, 9, VQ4210_SHAPE_TRIANGLE, VQ4210_SOURCE_EXT);
         },
         [](sim::Channel &c) {
             c.modulation.state = "ON";
             c.modulation.depth = 80;
             c.modulation.frequency = 250;
             c.modulation.shape = "TRIANGLE";
             c.modulation.source = "EXT";
         }},
        {"DSB-AM",
         [](int ch) {
             // Both 9s are filler: of the numbers only the 40 is expected to arrive. The source is
             // not in the edit because INT is expected to be there already.
             return vq4210_setModulation(ch, VQ4210_MOD_DSBAM, 9, 40, 9, VQ4210_SHAPE_UPRAMP, VQ4210_SOURCE_INT);
         },
         [](sim::Channel &c) {
             c.modulation.state = "ON";
             c.modulation.type = "DSBAM";
             c.modulation.frequency = 40;
             c.modulation.shape = "UPRAMP";
         }},
        {"ASK", [](int ch) { return vq4210_setModulation(ch, VQ4210_MOD_ASK, 9, 0.5, 9, 99, VQ4210_SOURCE_MAN); },
         [](sim::Channel &c) {
             c.modulation.state = "ON";
             c.modulation.type = "ASK";
             // The argument that is the modulating frequency for AM, FM and PM lands in
             // key_frequency for ASK, and the shape of 99 goes nowhere.
             c.modulation.key_frequency = 0.5;
             c.modulation.source = "MAN";
         }},
        {"FM",
         [](int ch) {
             return vq4210_setModulation(ch, VQ4210_MOD_FM, 9, 1000, 50, VQ4210_SHAPE_DNRAMP, VQ4210_SOURCE_EXT);
         },
         [](sim::Channel &c) {
             c.modulation.state = "ON";
             c.modulation.type = "FM";
             c.modulation.frequency = 1000;
             c.modulation.frequency_deviation = 50;
             c.modulation.shape = "DNRAMP";
             c.modulation.source = "EXT";
         }},
        {"FSK", [](int ch) { return vq4210_setModulation(ch, VQ4210_MOD_FSK, 9, 20, 2e6, 99, VQ4210_SOURCE_INT); },
         [](sim::Channel &c) {
             c.modulation.state = "ON";
             c.modulation.type = "FSK";
             c.modulation.key_frequency = 20;
             // The fifth argument changes meaning with the type: a deviation for FM, the hop
             // frequency for FSK.
             c.modulation.hop_frequency = 2e6;
         }},
        {"PM",
         [](int ch) {
             return vq4210_setModulation(ch, VQ4210_MOD_PM, 45, 10, 9, VQ4210_SHAPE_NOISE, VQ4210_SOURCE_INT);
         },
         [](sim::Channel &c) {
             c.modulation.state = "ON";
             c.modulation.type = "PM";
             // PM takes its 45 from the third argument, the place where AM has its depth.
             c.modulation.phase_deviation = 45;
             c.modulation.frequency = 10;
             c.modulation.shape = "NOISE";
         }},
        {"modulation off", [](int ch) { return vq4210_setModulation(ch, VQ4210_MOD_OFF, 9, 9, 9, 99, 99); },
         [](sim::Channel &) {}},
        {"sweep",
         [](int ch) {
             // The call takes 20, 2e4 and 2.5 in that order, while the expected sweep below lists
             // the 2.5 first, so the two can't be compared position by position.
             return vq4210_setSweep(ch, 20, 2e4, 2.5, VQ4210_SOURCE_MAN, VQ4210_ON, VQ4210_SWEEP_LOG,
                                    VQ4210_SWEEP_DOWN);
         },
         [](sim::Channel &c) { c.sweep = {"ON", 2.5, 20, 2e4, "MAN", "ON", "LOG", "DOWN", 0}; }},
        {"N-cycle burst",
         [](int ch) {
             // The final 99 is a polarity, which only the gated burst uses. Kind is not in the
             // edit, so a fresh channel has to hold the N-cycle kind already.
             return vq4210_setBurst(ch, VQ4210_BURST_NCYCLE, 90, VQ4210_SOURCE_EXT, 0.002, VQ4210_EDGE_FALL, 7, 99);
         },
         [](sim::Channel &c) {
             c.burst.state = "ON";
             c.burst.start_phase = 90;
             c.burst.period = 0.002;
             c.burst.source = "EXT";
             c.burst.edge = "FALL";
             c.burst.cycles = 7;
         }},
        {"gated burst",
         [](int ch) { return vq4210_setBurst(ch, VQ4210_BURST_GATED, 180, 99, -1, 99, -5, VQ4210_POLARITY_NEG); },
         [](sim::Channel &c) {
             // The source 99, period -1, edge 99 and cycle count -5 would make no sense for an
             // N-cycle burst. They are expected to be neither rejected nor sent when the burst is
             // gated.
             c.burst.state = "ON";
             c.burst.kind = "GATE";
             c.burst.start_phase = 180;
             c.burst.polarity = "NEG";
         }},
        {"sweep triggers",
         [](int ch) {
             // The row hands back just one status, so the first trigger is checked here. Two calls
             // must count as two triggers.
             EXPECT_EQ(vq4210_trigSweep(ch), 0);
             return vq4210_trigSweep(ch);
         },
         [](sim::Channel &c) { c.sweep.manual_triggers = 2; }},
        {"burst trigger", [](int ch) { return vq4210_trigBurst(ch); },
         [](sim::Channel &c) { c.burst.manual_triggers = 1; }},
        {"lowest waveform index", [](int ch) { return vq4210_ArbSelect(ch, 2); },
         [](sim::Channel &c) { c.arb_index = 2; }},
        {"user store 10", [](int ch) { return vq4210_ArbSelect(ch, 59); }, [](sim::Channel &c) { c.arb_index = 59; }},
    });
}

TEST_F(SimModes, ModulationOffAfterOnKeepsItsSettings) {
    // The deviation of 75 is the value to look for afterwards; the depth of 0 has no part in FM.
    ASSERT_EQ(vq4210_setModulation(VQ4210_CHANNEL_2, VQ4210_MOD_FM, 0, 500, 75, VQ4210_SHAPE_SQUARE, VQ4210_SOURCE_INT),
              0);
    // Had these zeros been sent along with the off, the deviation checked below would no longer be
    // 75.
    ASSERT_EQ(vq4210_setModulation(VQ4210_CHANNEL_2, VQ4210_MOD_OFF, 0, 0, 0, 0, 0), 0);
    const sim::Modulation &modulation = Instrument().channel(2).modulation;
    EXPECT_EQ(modulation.state, "OFF");
    EXPECT_EQ(modulation.type, "FM");
    EXPECT_EQ(modulation.frequency_deviation, 75);
}

}  // namespace
}  // namespace vq::test
