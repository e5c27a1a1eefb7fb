// The ten user stores of the simulated instrument through upload and download.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "simulator.h"
#include "vq4210-4220.h"

namespace vq::test {
namespace {

using SimArb = SimIntegration;

// A different waveform for each store, over the whole 14-bit range.
std::vector<int> WaveformOf(int store) {
    std::vector<int> points(VQ4210_ARB_POINTS);
    for (int i = 0; i < VQ4210_ARB_POINTS; ++i) points[i] = (i * (2 * store + 1) + store * 1000) % 16384 - 8192;
    return points;
}

std::vector<int> Recall(int store) {
    std::vector<int> points(VQ4210_ARB_POINTS, 12345);
    EXPECT_EQ(vq4210_ArbRecall(store, points.data()), 0) << "store " << store;
    return points;
}

TEST_F(SimArb, EachOfTheTenStoresRecallsWhatWasStoredIntoIt) {
    for (int store = VQ4210_STORE_FIRST; store <= VQ4210_STORE_LAST; ++store) {
        std::vector<int> points = WaveformOf(store);
        std::string name = "wave " + std::to_string(store);
        ASSERT_EQ(vq4210_ArbStores(store, name.data(), 100.0 * store, 0.5 * store, -0.25 * store, points.data()), 0);
    }
    for (int store = VQ4210_STORE_FIRST; store <= VQ4210_STORE_LAST; ++store) {
        EXPECT_EQ(Recall(store), WaveformOf(store)) << "store " << store;
        const sim::Store &kept = Instrument().store(49 + store);
        EXPECT_EQ(kept.name, "wave " + std::to_string(store));
        EXPECT_EQ(kept.frequency, 100.0 * store);
        EXPECT_EQ(kept.amplitude, 0.5 * store);
        EXPECT_EQ(kept.offset, -0.25 * store);
    }
}

// Values outside 14 bits travel as their low 14 bits and come back as the
// 14-bit two's-complement value those bits hold.
TEST_F(SimArb, ValuesOutsideFourteenBitsComeBackAsTheirLowBits) {
    struct Case {
        int stored;
        std::uint16_t code;
        int recalled;
    };
    const Case cases[] = {
        {0, 0x0000, 0},        {8191, 0x1FFF, 8191}, {-1, 0x3FFF, -1},       {-8192, 0x2000, -8192},
        {8192, 0x2000, -8192}, {16383, 0x3FFF, -1},  {16384, 0x0000, 0},     {-8193, 0x1FFF, 8191},
        {INT_MAX, 0x3FFF, -1}, {INT_MIN, 0x0000, 0}, {100000, 0x06A0, 1696}, {-100000, 0x3960, -1696},
    };
    std::vector<int> points(VQ4210_ARB_POINTS, 7);
    for (std::size_t i = 0; i < std::size(cases); ++i) points[i * 1000] = cases[i].stored;
    char name[] = "edges";
    ASSERT_EQ(vq4210_ArbStores(VQ4210_STORE_LAST, name, 1000, 1, 0, points.data()), 0);
    const std::vector<int> recalled = Recall(VQ4210_STORE_LAST);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Instrument().store(59).samples[i * 1000], cases[i].code) << cases[i].stored;
        EXPECT_EQ(recalled[i * 1000], cases[i].recalled) << cases[i].stored;
    }
    EXPECT_EQ(recalled[1], 7);
}

// The instrument's reply carries the name, so a long one makes the reply
// longer than the first read: it is read whole, and the read-back that
// follows meets its own replies.
TEST_F(SimArb, ALongNameRecallsAndLeavesTheNextQueryItsOwnReply) {
    const std::vector<int> points = WaveformOf(3);
    for (const std::size_t length : {120u, 121u, 122u, 5000u}) {
        std::string name(length, 'n');
        ASSERT_EQ(vq4210_ArbStores(3, name.data(), 1000, 1, 0, const_cast<int *>(points.data())), 0) << length;
        std::vector<int> recalled(VQ4210_ARB_POINTS, 12345);
        EXPECT_GE(vq4210_ArbRecall(3, recalled.data()), 0) << length;
        EXPECT_EQ(recalled, points) << length;
        int wave = -1, output = -1;
        double freq = 0, ampl = 0, offset = 0, phase = 0, duty = 0;
        EXPECT_EQ(vq4210_Setup(0, &wave, &freq, &ampl, &offset, &phase, &duty, &output), 0) << length;
        EXPECT_EQ(freq, 1000.0) << length;
        EXPECT_EQ(ampl, 4.0) << length;
    }
}

// A name that would carry a command is refused before anything is sent.
TEST_F(SimArb, ANameCannotCarryACommand) {
    std::vector<int> points = WaveformOf(2);
    char name[] = "x\rC1:OUTP ON\r";
    EXPECT_EQ(vq4210_ArbStores(2, name, 1000, 1, 0, points.data()), -2);
    EXPECT_EQ(Instrument().channel(1).output, "OFF");
    EXPECT_EQ(Instrument().store(51).name, "");
}

// A store whose name holds the block marker, as one written before such
// names were refused, recalls its own samples.
TEST_F(SimArb, AStoreNamedWithTheMarkerRecallsItsSamples) {
    char name[] = "WAVEDATA";
    std::vector<int> points = WaveformOf(3);
    EXPECT_EQ(vq4210_ArbStores(3, name, 1000, 1, 0, points.data()), -2);
    std::string block = "WVDT M52,WVNM,WAVEDATA,TYPE,5,LENGTH,32KB,FREQ,1000,AMPL,1,OFST,0,PHASE,0,WAVEDATA,";
    for (const int point : points) {
        const unsigned word = static_cast<unsigned>(point) & 0x3FFF;
        block += {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
    }
    Instrument().Receive(block);
    ASSERT_EQ(Instrument().store(52).name, "WAVEDATA");
    EXPECT_EQ(Recall(3), points);
}

TEST_F(SimArb, StoresOutlastTheConnection) {
    std::vector<int> points = WaveformOf(4);
    char name[] = "kept";
    ASSERT_EQ(vq4210_ArbStores(4, name, 1000, 1, 0, points.data()), 0);
    ASSERT_EQ(vq4210_close(), 0);
    ASSERT_EQ(Connect("@sim"), 0);
    EXPECT_EQ(Recall(4), points);
}

}  // namespace
}  // namespace vq::test
