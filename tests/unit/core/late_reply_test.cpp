// A reply that comes after its read gave up never passes for the answer to a
// later query: before its next query the connection reads away what is still
// pending, and a reply that carries the header of another query's reply is
// skipped. Against the scripted backend, whose replies arrive with the write
// of their query or, late, at any moment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/connection.h"
#include "core/reply_header.h"
#include "driver_test.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

using namespace visa;
using ::testing::ElementsAre;
using Arrival = FakeVisa::Arrival;

constexpr char kIdn[] = "VQ Instruments,VQ4220,SN0001,1.0\n";
constexpr int kPoints = VQ4210_ARB_POINTS;
const std::string kWaveformReply = "C1:BSWV WVTP,SQUARE,FRQ,2500HZ,AMP,1.5V,OFST,-0.25V,PHSE,45,DUTY,30\n";
const std::string kOutputReply = "C1:OUTP ON,LOAD,HZ,PLRT,NOR\n";
const char kOwnSetup[] = "0: function 1, freq 2500, ampl 1.5, offset -0.25, phase 45, duty 30, state 1";
const char kUntouchedSetup[] = "function -1, freq -1, ampl -1, offset -1, phase -1, duty -1, state -1";

// The recall reply of memory `memory` whose samples are all `word`.
std::string RecallReply(int memory, char word) {
    return "WVDT M" + std::to_string(memory) + ",WVNM,w,TYPE,5,LENGTH,32KB,FREQ,1000HZ,AMPL,4V,OFST,0V,PHASE,0," +
           "WAVEDATA," + std::string(2 * kPoints, word) + "\n";
}

std::string StatusText(int status) { return std::to_string(status) + ": "; }

class LateReplies : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        fake.QueueReply(kIdn);
        ASSERT_EQ(vq42xx_open(nullptr, "@fake", &session), VI_SUCCESS);
        fake.ClearCalls();
    }
    void TearDown() override {
        vq42xx_close(session);
        DriverTest::TearDown();
    }

    // The read-back of channel 0: its result and the outputs.
    std::string ReadBack() {
        int function = -1, state = -1;
        double freq = -1, ampl = -1, offset = -1, phase = -1, duty = -1;
        const int status = vq42xx_Setup(session, 0, &function, &freq, &ampl, &offset, &phase, &duty, &state);
        char text[200];
        std::snprintf(text, sizeof text, "function %d, freq %g, ampl %g, offset %g, phase %g, duty %g, state %d",
                      function, freq, ampl, offset, phase, duty, state);
        return StatusText(status) + text;
    }

    // The recall of store 1 (M50): its result and which points it gave.
    std::string Recall() {
        std::vector<int> points(kPoints, -12345);
        const int status = vq42xx_ArbRecall(session, 1, points.data());
        const char *which = points == std::vector<int>(kPoints, -12345)   ? "untouched"
                            : points == std::vector<int>(kPoints, 0x0101) ? "M50's"
                                                                          : "other";
        return StatusText(status) + "points " + which;
    }

    // A query passed through: its result and the reply.
    std::string Query(const char *text) {
        char reply[256];
        std::size_t length = 99;
        const int status = vq42xx_query(session, text, reply, sizeof reply, &length);
        return StatusText(status) + std::string(reply, length);
    }

    vq42xx_session session = 0;
};

// Each case: a call whose reply does not come in time, the reply that comes
// later, and when: before the next call, or with the next call's query and
// ahead of its own reply (once the connection has read away what was
// pending, so that only the reply's header tells). Then the next call, which
// gets its own reply.
TEST_F(LateReplies, TheNextCallGetsItsOwnReply) {
    struct Case {
        const char *what;
        std::function<std::string()> late_call;
        std::string late_result;
        std::string late_reply;
        Arrival comes;
        std::vector<std::string> own_replies;
        std::function<std::string()> next_call;
        std::string next_result;
    };
    const std::string timed_out = StatusText(VI_ERROR_TMO);
    const auto read_back = [this] { return ReadBack(); };
    const auto recall = [this] { return Recall(); };
    const auto identify = [this] { return Query("*IDN?\n"); };
    const auto output = [this] { return Query("C1:OUTP?\r"); };
    const std::vector<std::string> setup_replies = {kWaveformReply, kOutputReply};
    const Case cases[] = {
        {"a recall, then a read-back", recall, timed_out + "points untouched", RecallReply(50, 1), Arrival::Already,
         setup_replies, read_back, kOwnSetup},
        {"a recall, then a read-back whose query it meets", recall, timed_out + "points untouched", RecallReply(50, 1),
         Arrival::AfterNextWrite, setup_replies, read_back, kOwnSetup},
        {"an identification, then a query",
         identify,
         timed_out,
         kIdn,
         Arrival::Already,
         {kOutputReply},
         output,
         "0: " + kOutputReply},
        {"a read-back, then a recall whose query it meets",
         [this] { return Query("C1:BSWV?\r"); },
         timed_out,
         kWaveformReply,
         Arrival::AfterNextWrite,
         {RecallReply(50, 1)},
         recall,
         "0: points M50's"},
        {"the other channel's read-back, then this one's", [this] { return Query("C2:BSWV?\r"); }, timed_out,
         "C2:BSWV WVTP,SINE,FRQ,1000HZ\n", Arrival::AfterNextWrite, setup_replies, read_back, kOwnSetup},
        {"another store's recall, then this one's",
         [this] { return Query("WVDT M51?\r"); },
         timed_out,
         RecallReply(51, 2),
         Arrival::AfterNextWrite,
         {RecallReply(50, 1)},
         recall,
         "0: points M50's"},
    };
    for (const Case &c : cases) {
        fake.QueueReply("", VI_ERROR_TMO);
        EXPECT_EQ(c.late_call(), c.late_result) << c.what;
        const bool with_query = c.comes == Arrival::AfterNextWrite;
        fake.QueueReply(c.late_reply, VI_SUCCESS, c.comes);
        for (std::size_t i = 0; i < c.own_replies.size(); ++i) {
            fake.QueueReply(c.own_replies[i], VI_SUCCESS,
                            i == 0 && with_query ? Arrival::WithLast : Arrival::AfterNextWrite);
        }
        EXPECT_EQ(c.next_call(), c.next_result) << c.what;
        EXPECT_EQ(Query("C1:OUTP?\r"), timed_out) << c.what << ": nothing is left over";
    }
}

// Reading away what is pending takes reads of a short time-out until one
// brings nothing, then gives the session its own time-out back; in step
// again, the connection reads nothing more before its queries.
TEST_F(LateReplies, PendingBytesAreReadAwayWithAShortTimeOutThenTheSessionsOwnIsBack) {
    ASSERT_EQ(vq42xx_set_timeout(session, 250), VI_SUCCESS);
    fake.QueueReply("", VI_ERROR_TMO);
    Query("*IDN?\n");
    fake.QueueReply(std::string(5000, 'x'), VI_SUCCESS, Arrival::Already);
    fake.QueueReply(kOutputReply);
    fake.ClearCalls();
    EXPECT_EQ(Query("C1:OUTP?\r"), "0: " + kOutputReply);
    EXPECT_THAT(fake.CallTexts(),
                ElementsAre("viSetAttribute(500, 0x3FFF001A, 50)", "viRead(500, 4096)", "viRead(500, 4096)",
                            "viRead(500, 4096)", "viSetAttribute(500, 0x3FFF001A, 250)", "viWrite(500, 9)",
                            "viRead(500, 255)"));
    fake.ClearCalls();
    fake.QueueReply(kOutputReply);
    EXPECT_EQ(Query("C1:OUTP?\r"), "0: " + kOutputReply);
    EXPECT_THAT(fake.CallTexts(), ElementsAre("viWrite(500, 9)", "viRead(500, 255)"));
}

// Only replies to other queries within the bound: the call fails with
// VI_ERROR_IO and leaves its outputs as they were. So does a call that
// meets a session whose earlier reply keeps coming beyond the bound of what
// is read away; it sends nothing.
TEST_F(LateReplies, BeyondTheBoundsTheCallFailsWithItsOutputsUntouched) {
    const std::string io = StatusText(VI_ERROR_IO);
    const std::string foreign = "C2:OUTP ON\n";
    const struct {
        const char *what;
        std::function<std::string()> call;
        std::string result;
        std::vector<std::string> writes;
    } cases[] = {
        {"read-back", [this] { return ReadBack(); }, io + kUntouchedSetup, {"C1:BSWV?\r"}},
        {"recall", [this] { return Recall(); }, io + "points untouched", {"WVDT M50?\r"}},
        {"query", [this] { return Query("C1:BSWV?\r"); }, io, {"C1:BSWV?\r"}},
    };
    for (const auto &c : cases) {
        fake.ClearCalls();
        fake.QueueReply(foreign);
        for (int i = 0; i < 8; ++i) fake.QueueReply(foreign, VI_SUCCESS, Arrival::WithLast);
        EXPECT_EQ(c.call(), c.result) << c.what << ", replies to other queries";
        EXPECT_EQ(fake.Writes(), c.writes) << c.what;

        // Out of step since, the connection reads away first; this reply
        // outlasts that.
        fake.ClearCalls();
        fake.QueueReply(std::string(3 * Connection::kMaxReadOnBytes, 'Z'), VI_SUCCESS, Arrival::Already);
        EXPECT_EQ(c.call(), c.result) << c.what << ", a reply without end";
        EXPECT_TRUE(fake.Writes().empty()) << c.what;
        fake = FakeVisa{};
    }
}

TEST(ReplyHeader, OnlyAnotherQuerysHeaderTellsAReplyApart) {
    const struct {
        const char *query;
        std::string reply;
        bool may_answer;
    } cases[] = {
        {"C1:BSWV?\r", "C1:BSWV WVTP,SINE\n", true},
        {"C1:BSWV?\r", "c1:bswv wvtp,sine\n", true},
        {"c1:bswv?\r", "\r\n C1:BSWV WVTP,SINE\n", true},
        {"C1:BSWV?\r", "C2:BSWV WVTP,SINE\n", false},
        {"C2:BSWV?\r", "C12:BSWV WVTP,SINE\n", false},
        {"C1:BSWV?\r", "C1:OUTP ON\n", false},
        {"C1:OUTP?\r", "C1:OUTP\n", true},
        {"C1:BSWV?\r", "WVDT M50,WVNM,w\n", false},
        {"WVDT M50?\r", "WVDT M50,WVNM,w\n", true},
        {"WVDT M50?\r", "WVDT M51,WVNM,w\n", false},
        {"WVDT M50?\r", "WVDT WVNM,w\n", true},
        {"WVDT M50?\r", "C1:BSWV WVTP,SINE\n", false},
        {"*IDN?\n", "C1:OUTP ON\n", false},
        {"*IDN?\n", "VQ Instruments,VQ4220,SN0001,1.0\n", true},
        {"C1:BSWV?\r", "VQ Instruments,VQ4220,SN0001,1.0\n", true},
        {"C1:BSWV?\r", "WAVEDATA," + std::string(4, '\0'), true},
        {"C1:BSWV?\r", "", true},
        {"C1:BSWV?\r", "C1:BSWVX\n", true},
        {"C1:MDWV?\r", "C1:MDWV STATE,ON\n", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(core::MayAnswer(c.query, c.reply), c.may_answer) << c.query << " / " << c.reply;
    }
}

}  // namespace
}  // namespace vq::test
