/*
 * Drives the calls that select, store and recall waveforms against a fake instrument, checking
 * their results, the exact bytes sent and the points read back. A test connects, sets up replies
 * or statuses on the fake, makes the call and then looks at what the fake recorded. Memory numbers
 * 1 to 10 travel as M50 to M59 in both directions. A store is one write of header and samples; a
 * recall writes a query, reads the reply to its end and decodes it. The transfer buffer lives as
 * long as the connection, so the tests without heap depend on what was transferred since
 * connecting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "arb/transfer_block.h"
#include "driver_test.h"
#include "platform/memory.h"

namespace vq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using visa::ViStatus;

constexpr int kPoints = VQ4210_ARB_POINTS;
constexpr int kUntouched = INT_MAX;  // no word decodes to it

// Points 0 to 16383 as the instrument sends them: word i for point i.
std::string WordSamples() {
    std::string samples;
    // Low byte first: point 16383 is sent as FF 3F.
    for (int i = 0; i < kPoints; ++i) samples += {static_cast<char>(i & 0xFF), static_cast<char>(i >> 8)};
    return samples;
}

// What WordSamples() decode to.
std::vector<int> WordPoints() {
    std::vector<int> points(kPoints);
    // The words are fourteen-bit two's complement, so 8191 stays as it is, 8192 becomes -8192 and
    // 16383 becomes -1.
    for (int i = 0; i < kPoints; ++i) points[i] = i > 8191 ? i - 16384 : i;
    return points;
}

// -8192 to 8191, and the bytes they travel as in the upload.
std::vector<int> RampPoints() {
    std::vector<int> points(kPoints);
    for (int i = 0; i < kPoints; ++i) points[i] = i - 8192;
    return points;
}

// Works the words out by arithmetic instead of calling the encoder, so that the expected bytes are
// independent of it. Point 0, value -8192, gives 8192 or 00 20; point 8192, value 0, gives 0; the
// last point, 8191, gives FF 1F.
std::string RampSamples() {
    std::string samples;
    for (int i = 0; i < kPoints; ++i) {
        const int word = (i + 8192) % 16384;
        samples += {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
    }
    return samples;
}

std::string Real(double value) {
    // DBL_MAX prints as 309 digits, a point and six decimals; with a sign and the final zero byte
    // that is 318 characters.
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// While an object of this class lives, the driver's allocations through the memory module fail,
// because the handler answers true whatever the size. The test's own strings and vectors are not
// affected. The destructor puts the previous handler back, so the scope of the object decides
// which calls run without heap.
class NoHeap {
public:
    NoHeap() : previous_(memory::SetFailureHandler([](std::size_t) { return true; })) {}
    ~NoHeap() { memory::SetFailureHandler(previous_); }

private:
    memory::FailureHandler previous_;
};

class ArbSelect : public DriverTest {};

// Index 2 to 59 is accepted and sent as given, while channel 0 is sent as C1. The last case has
// both arguments wrong and gets -1, the channel's code, not the -2 of the index.
TEST_F(ArbSelect, ChecksTheChannelFirstThenTheIndexAndSendsItUnchanged) {
    ASSERT_EQ(Connect(), 0);
    const struct {
        int channel, numStore;
        int result;
        const char *sent;
    } cases[] = {
        {0, 2, 0, "C1:ARWV INDEX,2\r"},
        {1, 59, 0, "C2:ARWV INDEX,59\r"},
        {0, 1, -2, nullptr},
        {1, 60, -2, nullptr},
        {2, 30, -1, nullptr},
        {-1, 60, -1, nullptr},
    };
    for (const auto &c : cases) {
        fake.ClearCalls();
        EXPECT_EQ(vq4210_ArbSelect(c.channel, c.numStore), c.result) << c.channel << "," << c.numStore;
        if (c.sent != nullptr) {
            EXPECT_THAT(fake.Writes(), ElementsAre(c.sent));
        } else {
            // Looks at the calls of every kind, not just the writes, so a refused selection may
            // not read either.
            EXPECT_THAT(fake.calls(), IsEmpty());
        }
    }
}

class ArbStores : public DriverTest {};

TEST_F(ArbStores, WritesTheHeaderAndTheSamplesAsOneBlockWithoutTerminator) {
    ASSERT_EQ(Connect(), 0);
    const std::string longName(300, 'N');
    const double huge = DBL_MAX;
    const struct {
        int numStore;
        std::string name;
        double freq, emf, dc;
        std::string header;
    } cases[] = {
        {1, "wave1", 1000.0, 2.5, -0.25,
         "WVDT M50,WVNM,wave1,TYPE,5,LENGTH,32KB,FREQ,1000.000000,AMPL,2.500000,OFST,-0.250000,PHASE,0.0,WAVEDATA,"},
        {10, "", 0.0, -1.0, 0.0,
         "WVDT M59,WVNM,,TYPE,5,LENGTH,32KB,FREQ,0.000000,AMPL,-1.000000,OFST,0.000000,PHASE,0.0,WAVEDATA,"},
        {4, " a b  c ", 1e-6, 20.0, 10.0,
         "WVDT M53,WVNM, a b  c ,TYPE,5,LENGTH,32KB,FREQ,0.000001,AMPL,20.000000,OFST,10.000000,PHASE,0.0,WAVEDATA,"},
        {5, "\xC3\xA9t\xC3\xA9", 1.0, 1.0, 0.0,
         "WVDT M54,WVNM,\xC3\xA9t\xC3\xA9,TYPE,5,LENGTH,32KB,FREQ,1.000000,AMPL,1.000000,OFST,0.000000,PHASE,0.0,"
         "WAVEDATA,"},
        {7, longName, -huge, huge, -huge,
         "WVDT M56,WVNM," + longName + ",TYPE,5,LENGTH,32KB,FREQ," + Real(-huge) + ",AMPL," + Real(huge) + ",OFST," +
             Real(-huge) + ",PHASE,0.0,WAVEDATA,"},
    };
    std::vector<int> points = RampPoints();
    for (const auto &c : cases) {
        fake.ClearCalls();
        // The function takes a plain char pointer, so it gets a copy that may be written to.
        std::string name = c.name;
        EXPECT_EQ(vq4210_ArbStores(c.numStore, name.data(), c.freq, c.emf, c.dc, points.data()), 0) << c.name;
        // Header and samples must arrive in a single write; the lines below read that one call.
        ASSERT_EQ(fake.calls().size(), 1u);
        const std::string &block = fake.calls()[0].bytes;
        // The count is the header plus 16384 samples of two bytes, so a terminator sent after them
        // would make it one too large.
        EXPECT_EQ(fake.calls()[0].args, "500, " + std::to_string(c.header.size() + 32768));
        EXPECT_EQ(block.substr(0, c.header.size()), c.header);
        EXPECT_EQ(block.substr(c.header.size()), RampSamples()) << c.name;
        EXPECT_EQ(block.back(), '\x1F') << "the high byte of the last point, 8191";
    }
    EXPECT_GT(cases[4].header.size(), 1000u) << "the long case passes the usual 200 bytes of header room";
}

TEST_F(ArbStores, TheWriteStatusIsTheResult) {
    ASSERT_EQ(Connect(), 0);
    std::vector<int> points(kPoints, 0);
    char name[] = "w";
    // One error and one success code that is not zero: both have to come back unchanged, without
    // the latter being flattened to 0.
    for (const ViStatus status : {visa::VI_ERROR_TMO, visa::VI_SUCCESS_MAX_CNT}) {
        fake.Answer("viWrite", status);
        EXPECT_EQ(vq4210_ArbStores(2, name, 1.0, 1.0, 0.0, points.data()), status);
    }
}

TEST_F(ArbStores, RefusesWithoutSendingAnything) {
    ASSERT_EQ(Connect(), 0);
    std::vector<int> points(kPoints, 0);
    char name[] = "w";
    // A comma or a control byte in the name would change what the
    // instrument parses: "x\rC1:OUTP ON\r" would switch an output on.
    char comma[] = "a,b", injection[] = "x\rC1:OUTP ON\r", line_feed[] = "\n", tab[] = "a\tb", del[] = "\x7F";
    // The block marker in the name would be taken for the marker when the
    // store is recalled.
    char marker[] = "WAVEDATA", small_marker[] = "my wavedata";
    // The cases with two faults fix the order of the checks. The memory number comes first, so 0
    // gives -1 even with null pointers or a comma in the name. The content of the name comes
    // before the points, so a control byte with null points gives -2.
    const struct {
        int numStore;
        char *name;
        int *points;
        ViStatus result;
    } cases[] = {
        {0, name, points.data(), -1},
        {11, name, points.data(), -1},
        {0, nullptr, nullptr, -1},
        {0, comma, points.data(), -1},
        {1, comma, points.data(), -2},
        {1, injection, points.data(), -2},
        {1, line_feed, points.data(), -2},
        {1, tab, points.data(), -2},
        {1, del, nullptr, -2},
        {1, marker, points.data(), -2},
        {10, small_marker, points.data(), -2},
        {1, nullptr, points.data(), visa::VI_ERROR_INV_PARAMETER},
        {1, name, nullptr, visa::VI_ERROR_INV_PARAMETER},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vq4210_ArbStores(c.numStore, c.name, 1.0, 1.0, 0.0, c.points), c.result) << c.numStore;
    }
    // This connection has not transferred anything yet, so the store has to allocate its buffer,
    // and it must give up before writing.
    NoHeap noHeap;
    EXPECT_EQ(vq4210_ArbStores(1, name, 1.0, 1.0, 0.0, points.data()), visa::VI_ERROR_ALLOC);
    // Covers the refused cases and the failed allocation together, since the calls are not cleared
    // in between.
    EXPECT_THAT(fake.calls(), IsEmpty());
}

class ArbRecall : public DriverTest {
protected:
    std::vector<int> points = std::vector<int>(kPoints, kUntouched);
    // Copied from points, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    const std::vector<int> untouched = points;
};

TEST_F(ArbRecall, QueriesTheMemoryNumberAndReadsOneFullReply) {
    ASSERT_EQ(Connect(), 0);
    const struct {
        int numStore;
        const char *query;
    } cases[] = {{1, "WVDT M50?\r"}, {10, "WVDT M59?\r"}};
    for (const auto &c : cases) {
        fake.ClearCalls();
        fake.QueueReply("WAVEDATA," + WordSamples());
        EXPECT_EQ(vq4210_ArbRecall(c.numStore, points.data()), 0);
        // The query has 10 bytes. The read asks for 32968, the 32768 bytes of samples and 200 more
        // for what precedes them.
        EXPECT_THAT(fake.CallTexts(), ElementsAre("viWrite(500, 10)", "viRead(500, 32968)"));
        EXPECT_THAT(fake.Writes(), ElementsAre(c.query));
        EXPECT_EQ(points, WordPoints());
    }
}

TEST_F(ArbRecall, DecodesOnlyACompleteBlockAndNeverReportsAnIncompleteOneAsSuccess) {
    ASSERT_EQ(Connect(), 0);
    const std::string samples = WordSamples();
    const std::string marker = "WAVEDATA,";
    // The first read holds 32968 bytes: 191 bytes of header, the nine of the marker and the
    // samples just fill it. One header byte more needs a further read, and the result is then
    // VI_SUCCESS_MAX_CNT. A reply without a complete block turns a successful read into
    // VI_ERROR_IO, whereas a failed read keeps its own error whether or not the block could be
    // decoded.
    const struct {
        const char *what;
        std::string reply;
        ViStatus readStatus;
        ViStatus result;
        bool decoded;
    } cases[] = {
        {"text before the marker", "WVDT M52,WVNM,w,TYPE,5,LENGTH,32KB,FREQ,1.0," + marker + samples + "\n",
         visa::VI_SUCCESS, visa::VI_SUCCESS, true},
        {"a zero byte before the marker", std::string("M52\0", 4) + marker + samples, visa::VI_SUCCESS,
         visa::VI_SUCCESS, true},
        {"any byte behind the marker", "WAVEDATA#" + samples, visa::VI_SUCCESS, visa::VI_SUCCESS, true},
        {"the marker at the last position that fits", std::string(191, 'h') + marker + samples, visa::VI_SUCCESS,
         visa::VI_SUCCESS, true},
        {"a read that fills all its bytes", marker + samples + std::string(500, 't'), visa::VI_SUCCESS,
         visa::VI_SUCCESS_MAX_CNT, true},
        {"a failed read after the whole block", marker + samples, visa::VI_ERROR_CONN_LOST, visa::VI_ERROR_CONN_LOST,
         true},
        {"a header longer than the first read holds", std::string(192, 'h') + marker + samples, visa::VI_SUCCESS,
         visa::VI_SUCCESS_MAX_CNT, true},
        {"a long name and a failed read after the whole block", std::string(5000, 'h') + marker + samples,
         visa::VI_ERROR_CONN_LOST, visa::VI_ERROR_CONN_LOST, true},
        {"the marker in small letters", "wavedata," + samples, visa::VI_SUCCESS, visa::VI_ERROR_IO, false},
        {"a truncated block", marker + samples.substr(1), visa::VI_SUCCESS, visa::VI_ERROR_IO, false},
        {"a marker cut short", "WVDT M52,WAVEDAT", visa::VI_SUCCESS, visa::VI_ERROR_IO, false},
        {"an empty reply", "", visa::VI_SUCCESS, visa::VI_ERROR_IO, false},
        {"a failed read after part of the block", marker + samples.substr(0, 1000), visa::VI_ERROR_TMO,
         visa::VI_ERROR_TMO, false},
    };
    for (const auto &c : cases) {
        // Reset for each case, or the points decoded by an earlier one would hide a block that was
        // not decoded.
        points = untouched;
        fake.QueueReply(c.reply, c.readStatus);
        EXPECT_EQ(vq4210_ArbRecall(3, points.data()), c.result) << c.what;
        // Compares the whole vector, so an incomplete block may not leave even part of its samples
        // behind.
        EXPECT_EQ(points, c.decoded ? WordPoints() : untouched) << c.what;
    }
}

TEST_F(ArbRecall, TheReadFollowsAFailedQueryWhoseErrorStaysTheResult) {
    ASSERT_EQ(Connect(), 0);
    // Only the write is made to fail; the reply queued next is still there for the read to fetch.
    fake.Answer("viWrite", visa::VI_ERROR_TMO);
    fake.QueueReply("WAVEDATA," + WordSamples());
    EXPECT_EQ(vq4210_ArbRecall(1, points.data()), visa::VI_ERROR_TMO);
    EXPECT_EQ(points, WordPoints()) << "the reply is decoded all the same";

    fake.Answer("viWrite", visa::VI_ERROR_TMO);
    // Without a reply there is nothing to decode, so the points have to stay as they are reset
    // here.
    points = untouched;
    EXPECT_EQ(vq4210_ArbRecall(1, points.data()), visa::VI_ERROR_TMO) << "no reply: the read's own time-out";
    EXPECT_EQ(points, untouched);
}

// Whatever the length of its header, the reply is read to its end, in reads
// that grow the block, so that nothing of it waits for the next query.
TEST_F(ArbRecall, AReplyLongerThanItsFirstReadIsReadWholeAndLeavesNothingBehind) {
    ASSERT_EQ(Connect(), 0);
    const std::string header = "WVDT M52,WVNM," + std::string(100000, 'n') + ",TYPE,5,WAVEDATA,";
    fake.QueueReply(header + WordSamples() + "\n");
    EXPECT_EQ(vq4210_ArbRecall(3, points.data()), visa::VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(points, WordPoints());
    // Adds up the byte counts requested by the reads, taken from the recorded arguments, where the
    // count follows the comma as in "500, 32968".
    std::size_t asked = 0;
    for (const Call &call : fake.calls()) {
        if (call.op == "viRead") asked += std::stoul(call.args.substr(call.args.find(", ") + 2));
    }
    // The header has 100031 bytes, so the reply is 132800 with its samples and final newline. The
    // reads must ask for at least that much, and for less than 398397 in total.
    EXPECT_GE(asked, header.size() + 2 * kPoints + 1);
    EXPECT_LT(asked, 3 * (header.size() + 2 * kPoints)) << "the block grows by doubling";

    fake.QueueReply("no block\n");
    EXPECT_EQ(vq4210_ArbRecall(3, points.data()), visa::VI_ERROR_IO) << "the next query reads its own reply";
}

TEST_F(ArbRecall, RefusesWithoutSendingAnythingOrTouchingThePoints) {
    ASSERT_EQ(Connect(), 0);
    const struct {
        int numStore;
        int *points;
        ViStatus result;
    } cases[] = {
        {0, points.data(), -1}, {11, points.data(), -1}, {11, nullptr, -1}, {1, nullptr, visa::VI_ERROR_INV_PARAMETER}};
    // Number 11 with a null pointer gives -1, so the memory number is checked before the pointer.
    for (const auto &c : cases) {
        EXPECT_EQ(vq4210_ArbRecall(c.numStore, c.points), c.result) << c.numStore;
    }
    // Nothing has been transferred on this connection, so there is no buffer to reuse and the
    // recall fails before it sends its query.
    NoHeap noHeap;
    EXPECT_EQ(vq4210_ArbRecall(1, points.data()), visa::VI_ERROR_ALLOC);
    EXPECT_THAT(fake.calls(), IsEmpty());
    EXPECT_EQ(points, untouched);
}

// A connection keeps its transfer buffer from one upload or recall to the
// next, and gives it back when it closes.
TEST_F(ArbRecall, TransfersAfterTheFirstTakeNoHeapMemoryUntilTheConnectionCloses) {
    ASSERT_EQ(Connect(), 0);
    std::vector<int> ramp(kPoints);
    for (int i = 0; i < kPoints; ++i) ramp[static_cast<std::size_t>(i)] = i - 8192;
    char name[] = "ramp";
    // This first store runs with the heap available and leaves the connection with the buffer that
    // the transfers below reuse.
    ASSERT_EQ(vq4210_ArbStores(1, name, 1.0, 1.0, 0.0, ramp.data()), 0);
    {
        // The inner scope ends the shortage before the connection is closed and opened again.
        NoHeap noHeap;
        EXPECT_EQ(vq4210_ArbStores(2, name, 1.0, 1.0, 0.0, ramp.data()), 0);
        fake.QueueReply("WAVEDATA," + WordSamples());
        EXPECT_EQ(vq4210_ArbRecall(2, points.data()), 0);
        EXPECT_EQ(points, WordPoints());
    }
    ASSERT_EQ(vq4210_close(), 0);
    ASSERT_EQ(Connect(), 0);
    // Set up after connecting, so that it meets the store alone. The new connection starts without
    // a buffer, and the same store that succeeded above now fails to allocate.
    NoHeap noHeap;
    EXPECT_EQ(vq4210_ArbStores(1, name, 1.0, 1.0, 0.0, ramp.data()), visa::VI_ERROR_ALLOC);
}

}  // namespace
}  // namespace vq::test
