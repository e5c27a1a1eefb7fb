/*
 * Checks how the driver reads a channel's settings back: it sends two queries, parses the two
 * replies and fills seven outputs. Most tests queue a waveform reply and then an output reply in
 * the fake, call the read-back and compare the outputs with an expected SetupValues. Queue order
 * matters, because the fake hands the replies out in the order they were queued. Further tests
 * cover failing exchanges, replies longer than the 200 bytes that are parsed, and a device that
 * does not stop sending. The last one calls the parser directly, without a connection.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "core/connection.h"
#include "driver_test.h"
#include "waveform/setup_reply.h"

namespace vq::waveform {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SetupValues. Without it a failed comparison would print the struct as raw bytes.
void PrintTo(const SetupValues &v, std::ostream *out) {
    *out << "{function " << v.function << ", freq " << v.freq << ", ampl " << v.ampl << ", offset " << v.offset
         << ", phase " << v.phase << ", duty " << v.duty << ", state " << v.state << "}";
}

}  // namespace vq::waveform

namespace vq::test {
namespace {

using namespace visa;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using waveform::SetupValues;

const std::string kOutputOn = "C1:OUTP ON,LOAD,HZ,PLRT,NOR\n";
// The output state is found by searching for "ON" anywhere in the reply, so this text must not
// contain those letters in that order. "NOR" has them reversed and does not match.
const std::string kOutputOff = "C1:OUTP OFF,LOAD,HZ,PLRT,NOR\n";
// Holds more keys than are read: PERI, AMPVRMS, HLEV and LLEV must be passed over without
// disturbing their neighbours. AMPVRMS in particular begins with AMP, yet the amplitude has to be
// 4 and not 1.414.
const std::string kSine =
    "C1:BSWV WVTP,SINE,FRQ,1000HZ,PERI,0.001S,AMP,4V,AMPVRMS,1.414Vrms,OFST,0.5V,HLEV,2.5V,"
    "LLEV,-1.5V,PHSE,30\n";
// What kSine yields with the output off. Members left out, here duty and state, keep their
// defaults, which is also what a missing key must give.
const SetupValues kSineValues{.function = 0, .freq = 1000, .ampl = 4, .offset = 0.5, .phase = 30};
const SetupValues kSineOnValues{.function = 0, .freq = 1000, .ampl = 4, .offset = 0.5, .phase = 30, .state = 1};

// Connected fixture for the read-back tests.
class SetupReadBack : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_EQ(Connect(), 0);
    }

    // Runs vq4210_Setup on channel 0 into `values`; returns its result.
    int ReadBack(SetupValues &values) {
        // Passes the members' own addresses, so the driver writes straight into `values` and a
        // test can compare the whole struct at once.
        return vq4210_Setup(0, &values.function, &values.freq, &values.ampl, &values.offset, &values.phase,
                            &values.duty, &values.state);
    }
};

TEST_F(SetupReadBack, AsksBothQueriesAndReadsAtMost200Bytes) {
    // Only the channel prefix is exchanged; the rest of the reply stays that of kSine.
    fake.QueueReply("C2" + kSine.substr(2));
    fake.QueueReply("C2" + kOutputOn.substr(2));
    SetupValues values;
    EXPECT_EQ(vq4210_Setup(1, &values.function, &values.freq, &values.ampl, &values.offset, &values.phase, &values.duty,
                           &values.state),
              VI_SUCCESS);
    // Strict alternation: the first reply is fetched before the second query is sent. Each query
    // is 9 bytes long with its \r.
    EXPECT_THAT(fake.CallTexts(),
                ElementsAre("viWrite(500, 9)", "viRead(500, 200)", "viWrite(500, 9)", "viRead(500, 200)"));
    EXPECT_THAT(fake.Writes(), ElementsAre("C2:BSWV?\r", "C2:OUTP?\r"));
}

TEST_F(SetupReadBack, ARefusedChannelLeavesTheOutputsAndSendsNothing) {
    // Seven different values, so that a stray write to any one output is noticed.
    SetupValues values{.function = 7, .freq = 1, .ampl = 2, .offset = 3, .phase = 4, .duty = 5, .state = 6};
    const SetupValues before = values;
    EXPECT_EQ(vq4210_Setup(2, &values.function, &values.freq, &values.ampl, &values.offset, &values.phase, &values.duty,
                           &values.state),
              -1);
    EXPECT_EQ(values, before);
    EXPECT_THAT(fake.calls(), IsEmpty());
}

// A null output, once the channel has passed its check, gives
// VI_ERROR_INV_PARAMETER; nothing is sent and no output is written.
TEST_F(SetupReadBack, ANullOutputIsRefusedBeforeAnythingIsSent) {
    // One round for each output, with exactly that one null and the other six valid.
    for (int null_output = 0; null_output < 7; ++null_output) {
        SetupValues values{.function = 7, .freq = 1, .ampl = 2, .offset = 3, .phase = 4, .duty = 5, .state = 6};
        const SetupValues before = values;
        // The generic parameter lets one lambda serve both the int and the double outputs; the
        // conditional takes the pointer's type in either case.
        const auto or_null = [&](auto *output, int position) { return position == null_output ? nullptr : output; };
        EXPECT_EQ(vq4210_Setup(0, or_null(&values.function, 0), or_null(&values.freq, 1), or_null(&values.ampl, 2),
                               or_null(&values.offset, 3), or_null(&values.phase, 4), or_null(&values.duty, 5),
                               or_null(&values.state, 6)),
                  VI_ERROR_INV_PARAMETER)
            << "output " << null_output;
        EXPECT_EQ(values, before) << "output " << null_output;
    }
    // Channel and outputs are all bad here, and -1 shows which check comes first.
    EXPECT_EQ(vq4210_Setup(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1)
        << "the channel is checked first";
    // The record is not cleared inside the loop, so this single check covers all eight calls.
    EXPECT_THAT(fake.calls(), IsEmpty());
}

TEST_F(SetupReadBack, TakesTheValuesOutOfTheReplies) {
    // AMP counts only behind FRQ, which keeps the letters inside RAMP from being taken for the key
    // and leaves the early AMP of a noise reply unused. Fallback keys give way to direct ones:
    // DUTY beats SYM, PHSE beats DLY, AMP beats STDEV and OFST beats MEAN. The type is looked for
    // in a limited window after WVTP: behind five spaces DC still fits and gives function 6,
    // behind six it does not, and function keeps its default.
    const struct {
        const char *what;
        std::string waveform_reply;
        std::string output_reply;
        SetupValues expected;
    } cases[] = {
        {"sine, output on", kSine, kOutputOn, kSineOnValues},
        {"ramp: symmetry into duty; the AMP inside RAMP is not the amplitude",
         "C1:BSWV WVTP,RAMP,FRQ,1000HZ,PERI,0.001S,AMP,4V,OFST,0V,HLEV,2V,LLEV,-2V,PHSE,0,SYM,30\n",
         kOutputOff,
         {.function = 2, .freq = 1000, .ampl = 4, .duty = 30}},
        {"ramp in small letters, no amplitude",
         "c1:bswv wvtp,ramp,frq,2500.5hz,peri,0.0004s,ofst,-1.5v,phse,90,sym,25\n",
         "c1:outp on,load,hz,plrt,nor\n",
         {.function = 2, .freq = 2500.5, .offset = -1.5, .phase = 90, .duty = 25, .state = 1}},
        {"ramp: DUTY wins over SYM",
         "C1:BSWV WVTP,RAMP,FRQ,10HZ,AMP,1V,SYM,30,DUTY,60\n",
         kOutputOff,
         {.function = 2, .freq = 10, .ampl = 1, .duty = 60}},
        {"pulse: the delay into phase without PHSE",
         "C1:BSWV WVTP,PULSE,FRQ,1000HZ,PERI,0.001S,AMP,4V,OFST,0V,HLEV,2V,LLEV,-2V,DUTY,50,WIDTH,0.0005S,"
         "RISE,1e-08S,FALL,1e-08S,DLY,2.5e-06S\n",
         kOutputOn,
         {.function = 3, .freq = 1000, .ampl = 4, .phase = 2.5e-6, .duty = 50, .state = 1}},
        {"pulse in small letters: PHSE wins over DLY",
         "c1:bswv wvtp,pulse,frq,1000hz,amp,4v,ofst,0v,phse,45,duty,20,dly,1e-06s\n",
         kOutputOff,
         {.function = 3, .freq = 1000, .ampl = 4, .phase = 45, .duty = 20}},
        {"noise: deviation and mean; no FRQ, so no amplitude is searched",
         "C1:BSWV WVTP,NOISE,STDEV,0.5V,MEAN,0.1V,AMP,2V\n",
         kOutputOff,
         {.function = 4, .ampl = 0.5, .offset = 0.1}},
        {"noise: AMP behind FRQ and OFST win",
         "C1:BSWV WVTP,NOISE,FRQ,1000HZ,STDEV,0.5V,MEAN,0.1V,AMP,2V,OFST,-1V\n",
         kOutputOff,
         {.function = 4, .freq = 1000, .ampl = 2, .offset = -1}},
        {"noise without STDEV, MEAN or an AMP behind FRQ",
         "c1:bswv wvtp,noise,amp,3v,frq,100hz\n",
         kOutputOff,
         {.function = 4, .freq = 100}},
        {"square at its bounds",
         "C1:BSWV WVTP,SQUARE,FRQ,50000000HZ,PERI,2e-08S,AMP,20V,OFST,-10V,HLEV,0V,LLEV,-20V,PHSE,360,DUTY,80\n",
         kOutputOn,
         {.function = 1, .freq = 5e7, .ampl = 20, .offset = -10, .phase = 360, .duty = 80, .state = 1}},
        {"arb",
         "C1:BSWV WVTP,ARB,FRQ,1HZ,AMP,0.004V,OFST,0V,PHSE,0\n",
         kOutputOff,
         {.function = 5, .freq = 1, .ampl = 0.004}},
        {"dc", "C1:BSWV WVTP,DC,OFST,-2.25V\n", kOutputOff, {.function = 6, .offset = -2.25}},
        {"type keyword ending on the window's last character",
         "C1:BSWV WVTP,     DC,OFST,1V\n",
         kOutputOff,
         {.function = 6, .offset = 1}},
        {"type keyword beyond the window", "C1:BSWV WVTP,      DC,OFST,1V\n", kOutputOff, {.offset = 1}},
        {"unknown type: common keys only",
         "C1:BSWV WVTP,PRBS,FRQ,1000HZ,OFST,0.5V,SYM,30,DLY,5,STDEV,2V,MEAN,1V\n",
         kOutputOn,
         {.freq = 1000, .offset = 0.5, .state = 1}},
        {"no WVTP",
         "C1:BSWV FRQ,1000HZ,AMP,4V,OFST,1V,PHSE,30,DUTY,40\n",
         kOutputOff,
         {.freq = 1000, .ampl = 4, .offset = 1, .phase = 30, .duty = 40}},
        {"keys without numbers, the last at the very end", "C1:BSWV WVTP,SINE,FRQ,HZ,AMP,,PHSE,x,OFST", kOutputOff, {}},
        {"\"ON\" anywhere in any case", kSine, "c1:outp off,lOnG\n", kSineOnValues},
        {"the output reply is read into a cleared area",
         "C1:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,0.5V,PHSE,30,MODE,CONTINUOUS\n", "C1:OUTP OFF\n", kSineValues},
    };
    for (const auto &c : cases) {
        fake.QueueReply(c.waveform_reply);
        fake.QueueReply(c.output_reply);
        // Preset to -1 so that an output the driver fails to write shows up. Even the row without
        // a single usable number must replace all seven.
        SetupValues values{.function = -1, .freq = -1, .ampl = -1, .offset = -1, .phase = -1, .duty = -1, .state = -1};
        EXPECT_EQ(ReadBack(values), VI_SUCCESS) << c.what;
        EXPECT_EQ(values, c.expected) << c.what;
    }
}

// Both queries are asked and parsed whatever the statuses; a failure of any
// exchange stays the result, never reported as success.
TEST_F(SetupReadBack, ParsesWhateverTheStatusesAndReturnsTheFirstError) {
    // Each row gives the statuses in the order they occur: write, read, write, read. The first
    // error among them is the result, so CONN_LOST, then TMO, then IO gives CONN_LOST. With no
    // error the last read's status is returned, as the VI_SUCCESS_TERM_CHAR row shows. A reply cut
    // short still counts as far as it goes: "FRQ,20HZ,AMP" gives a frequency of 20 and no
    // amplitude.
    const struct {
        const char *what;
        ViStatus first_write;
        FakeVisa::Reply first_reply;
        ViStatus second_write;
        FakeVisa::Reply second_reply;
        ViStatus result;
        SetupValues expected;
    } cases[] = {
        {"first write fails",
         VI_ERROR_IO,
         {kSine, VI_SUCCESS},
         VI_SUCCESS,
         {kOutputOn, VI_SUCCESS},
         VI_ERROR_IO,
         kSineOnValues},
        {"first read fails after some bytes",
         VI_SUCCESS,
         {"C1:BSWV WVTP,PULSE,FRQ,20HZ,AMP", VI_ERROR_IO},
         VI_SUCCESS,
         {kOutputOff, VI_SUCCESS},
         VI_ERROR_IO,
         {.function = 3, .freq = 20}},
        {"no first reply at all",
         VI_SUCCESS,
         {"", VI_ERROR_TMO},
         VI_SUCCESS,
         {kOutputOn, VI_SUCCESS},
         VI_ERROR_TMO,
         {.state = 1}},
        {"second write fails",
         VI_SUCCESS,
         {kSine, VI_SUCCESS},
         VI_ERROR_IO,
         {kOutputOn, VI_SUCCESS},
         VI_ERROR_IO,
         kSineOnValues},
        {"second read fails",
         VI_SUCCESS,
         {kSine, VI_SUCCESS},
         VI_SUCCESS,
         {"", VI_ERROR_TMO},
         VI_ERROR_TMO,
         kSineValues},
        {"the first of two failures",
         VI_ERROR_CONN_LOST,
         {"", VI_ERROR_TMO},
         VI_SUCCESS,
         {"C1:OUTP ON", VI_ERROR_IO},
         VI_ERROR_CONN_LOST,
         {.state = 1}},
        {"a completion code passes through",
         VI_SUCCESS,
         {kSine, VI_SUCCESS},
         VI_SUCCESS,
         {kOutputOff, VI_SUCCESS_TERM_CHAR},
         VI_SUCCESS_TERM_CHAR,
         kSineValues},
    };
    for (const auto &c : cases) {
        fake.ClearCalls();
        fake.Answer("viWrite", c.first_write);
        fake.Answer("viWrite", c.second_write);
        // Queued even where the matching write fails, because the driver reads after a failed
        // write as well.
        fake.QueueReply(c.first_reply.bytes, c.first_reply.status);
        fake.QueueReply(c.second_reply.bytes, c.second_reply.status);
        SetupValues values;
        EXPECT_EQ(ReadBack(values), c.result) << c.what;
        EXPECT_EQ(values, c.expected) << c.what;
        // Proves that the second query goes out even after the first exchange has failed.
        EXPECT_THAT(fake.Writes(), ElementsAre("C1:BSWV?\r", "C1:OUTP?\r")) << c.what;
    }
}

// A reply of more than 200 bytes: what lies beyond them counts as missing, and
// the rest of it, however long, is read and dropped so that the next read
// meets the next reply.
TEST_F(SetupReadBack, AReplyOver200BytesIsParsedFromItsFirst200AndItsRestDropped) {
    const std::string head = "C1:BSWV WVTP,RAMP,FRQ,1000HZ,AMP,4V,OFST,1V,";
    // The head is 44 bytes long, so 156 filler characters bring it to exactly 200. PHSE and SYM
    // start right behind that limit and must not reach phase or duty.
    const std::string waveform_reply = head + std::string(200 - head.size(), 'X') + ",PHSE,90,SYM,30\n";
    // The "ON" starts at byte 214, outside the parsed part, so the state has to stay off.
    const std::string output_reply = "C1:OUTP OFF," + std::string(200, 'Y') + ",ON" + std::string(20000, 'Y') + "\n";
    fake.QueueReply(waveform_reply);
    fake.QueueReply(output_reply);

    SetupValues values;
    // The reply filled the 200 bytes asked for. The reads that drop the rest do not replace that
    // status.
    EXPECT_EQ(ReadBack(values), VI_SUCCESS_MAX_CNT) << "the status of the output query's own first read";
    EXPECT_EQ(values, (SetupValues{.function = 2, .freq = 1000, .ampl = 4, .offset = 1}));
    const std::vector<std::string> calls = fake.CallTexts();
    EXPECT_THAT(
        std::vector(calls.begin(), calls.begin() + 5),
        ElementsAre("viWrite(500, 9)", "viRead(500, 200)", "viRead(500, 4096)", "viWrite(500, 9)", "viRead(500, 200)"));
    // Of the reply's 20216 bytes, 200 go to the first read. The other 20016 take four full reads
    // of 4096 and a fifth of 3632, which makes ten calls in all.
    EXPECT_EQ(calls.size(), 5u + 20003 / 4096 + 1) << "the output reply's rest in reads of 4096 bytes";

    // Two ordinary replies now have to be read correctly, which fails if any byte of the long ones
    // was left behind.
    fake.ClearCalls();
    fake.QueueReply(kSine);
    fake.QueueReply(kOutputOn);
    EXPECT_EQ(ReadBack(values), VI_SUCCESS);
    EXPECT_EQ(values, (kSineOnValues));
}

// The first query reads on up to its bound; the second finds the session
// out of step, reads away up to the bound of that and, the reply still
// coming, is not sent: the read-back fails with its outputs untouched.
TEST_F(SetupReadBack, ADeviceThatKeepsSendingIsReadOnOnlyABoundedAmount) {
    // Four times what one query may read on, so data is still pending when the first query gives
    // up.
    const std::size_t endless = 4 * Connection::kMaxReadOnBytes;
    fake.QueueReply(std::string(endless, 'Z'));
    // Sevens in the first and last output, to show that a failed read-back does not even reset
    // them to defaults.
    SetupValues values{.function = 7, .state = 7};
    EXPECT_EQ(ReadBack(values), VI_ERROR_IO);
    EXPECT_EQ(values, (SetupValues{.function = 7, .state = 7}));
    std::size_t reads = 0;
    // The comparison adds 1 for a viRead and 0 for any other call.
    for (const Call &call : fake.calls()) reads += call.op == "viRead";
    // The query's own read of 200 bytes, followed by as many reads of 4096 as its bound allows.
    const std::size_t first_query_reads = 1 + Connection::kMaxReadOnBytes / 4096;
    EXPECT_GT(reads, first_query_reads) << "what is pending was read away";
    EXPECT_LE(reads, first_query_reads + Connection::kMaxCatchUpBytes / 4096) << "within its bound of bytes";
    // The output query is absent: sending it with old data still arriving would pair it with the
    // wrong reply.
    EXPECT_THAT(fake.Writes(), ElementsAre("C1:BSWV?\r"));
}

// The parser on its own, over texts that end without a zero byte, each in a
// heap block of its exact size so that the sanitizer build sees any read beyond.
TEST(SetupReply, NeverReadsBeyondTheReply) {
    const std::string reply = "WVTP,NOISE,STDEV,0.5V,FRQ,12";
    // Every prefix is tried, the empty one included, so the text breaks off once at each place:
    // inside a keyword, after a comma and in the middle of a number.
    for (std::size_t length = 0; length <= reply.size(); ++length) {
        const std::unique_ptr<char[]> block = std::make_unique<char[]>(length);
        // std::string::copy adds no terminating zero, so nothing but the span's length marks the
        // end.
        reply.copy(block.get(), length);
        const std::span<const char> exact(block.get(), length);
        SetupValues values;
        waveform::ReadWaveformReply(exact, values);
        // Shorter prefixes give partial values, so only the full text is compared. Its last
        // number, 12, ends with the block, and the parser has to stop there by length alone.
        if (length == reply.size()) {
            EXPECT_EQ(values, (SetupValues{.function = 4, .freq = 12, .ampl = 0.5}));
        }
        EXPECT_FALSE(waveform::ReportsOutputOn(exact));
    }
    // A match that fills the whole area, again without a zero behind it, so the search must
    // include the last possible position.
    const char whole_area_used[] = {'O', 'N'};
    EXPECT_TRUE(waveform::ReportsOutputOn(whole_area_used));
}

}  // namespace
}  // namespace vq::test
