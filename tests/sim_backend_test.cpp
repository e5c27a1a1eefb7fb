/*
 * Tests the simulated VISA backend purely through VISA calls: each test opens a manager, opens
 * sessions on it, writes commands and checks the status and bytes that come back. A few tests also
 * look into the simulated instrument directly, to see whether a message took effect. The backend
 * is chosen through an environment variable, so that must be set before a manager is opened.
 * Instrument state is shared by the whole process and outlasts sessions, hence the reset before
 * every test. Pauses go to a recorder, so time-outs are checked by their length without being
 * waited for.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_visa.h"
#include "platform/timing.h"
#include "visa/visa.h"
#include "visa/sim_backend.h"

namespace vq::test {
namespace {

using namespace visa;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char *kDriverExpression = "USB?*INSTR{VI_ATTR_MANF_ID == 0xF4ED}";
constexpr const char *kPowerOnReply = "C1:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0\n";

// At namespace scope because RecordDelay is handed nothing but the seconds. SetUp empties it, and
// tests that check waits clear it again just before the read.
std::vector<double> delays;

void RecordDelay(double seconds) { delays.push_back(seconds); }

// The "@sim" backend through the VISA layer, on instruments at power-on,
// with pauses recorded instead of slept.
class SimBackend : public ::testing::Test {
protected:
    void SetUp() override {
        SetEnvironment("VQ4210_VISA", "@sim");
        timing::SetDelayHandler(RecordDelay);
        delays.clear();
        // Both models are reset because a test may select either one, and settings written by one
        // test would otherwise show up in the next.
        for (const sim::Model model : {sim::Model::VQ4210, sim::Model::VQ4220}) SimulatedInstrument(model).Reset();
    }

    void TearDown() override {
        // Closing a manager also ends the sessions opened on it, so tests may leave sessions open.
        // A test may have closed its manager already, so the status is not checked here.
        for (const ViSession rm : managers_) viClose(rm);
        timing::SetDelayHandler(nullptr);
        SetEnvironment("VQ4210_VISA", nullptr);
    }

    // Uses EXPECT because ASSERT macros need a function returning void. A failed open therefore
    // doesn't stop the test.
    ViSession Manager() {
        ViSession rm = VI_NULL;
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        managers_.push_back(rm);
        return rm;
    }

    // With the default mode, a second Open in the same test fails until the first session or its
    // manager is closed. The session itself is not recorded; TearDown reaches it through its
    // manager.
    ViSession Open(ViSession rm, ViUInt32 mode = VI_EXCLUSIVE_LOCK) {
        ViSession session = VI_NULL;
        EXPECT_EQ(viOpen(rm, kSimResource, mode, 0, &session), VI_SUCCESS);
        return session;
    }

    // Passes the string's own size, so zero bytes inside an upload are sent too.
    static ViStatus Write(ViSession session, const std::string &bytes) {
        return viWrite(session, reinterpret_cast<const unsigned char *>(bytes.data()),
                       static_cast<ViUInt32>(bytes.size()), nullptr);
    }

    struct Read {
        ViStatus status;
        std::string bytes;
    };

    // The buffer is cut to the received count whatever the status, so bytes delivered before a
    // time-out can still be checked.
    static Read ReadUpTo(ViSession session, ViUInt32 count) {
        std::string buffer(count, '\0');
        ViUInt32 received = 0;
        const ViStatus status = viRead(session, reinterpret_cast<unsigned char *>(buffer.data()), count, &received);
        buffer.resize(received);
        return {status, buffer};
    }

    // The model that a plain "@sim" selects; a test that opens the other model would not see its
    // changes here.
    static sim::Instrument &Instrument() { return SimulatedInstrument(sim::Model::VQ4220); }

private:
    std::vector<ViSession> managers_;
};

TEST_F(SimBackend, FindsItsOneResourceByExpression) {
    const ViSession rm = Manager();
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN] = {};
    ASSERT_EQ(viFindRsrc(rm, kDriverExpression, &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(desc, kSimResource);

    struct Case {
        const char *expression;
        ViStatus status;
    };
    // The lower-case pattern must match too, so matching ignores case. A well-formed expression
    // that matches nothing and one with an unclosed brace give different errors.
    for (const Case &c : {Case{"?*", VI_SUCCESS}, Case{"usb0::0xf4ed::?*::instr", VI_SUCCESS},
                          Case{"USB?*INSTR{VI_ATTR_USB_SERIAL_NUM == \"SIM0001\"}", VI_SUCCESS},
                          Case{"USB?*INSTR{VI_ATTR_MANF_ID == 0x1234}", VI_ERROR_RSRC_NFOUND},
                          Case{"GPIB?*INSTR", VI_ERROR_RSRC_NFOUND},
                          Case{"USB?*INSTR{VI_ATTR_MANF_ID ==", VI_ERROR_INV_EXPR}}) {
        EXPECT_EQ(viFindRsrc(rm, c.expression, &list, nullptr, desc), c.status) << c.expression;
    }
}

TEST_F(SimBackend, OptionChoosesTheModel) {
    struct Case {
        const char *setting;
        const char *identity;
    };
    for (const Case &c : {Case{"@sim", "VQ Instruments,VQ4220,SIM0001,1.0\n"},
                          Case{"@sim:VQ4220", "VQ Instruments,VQ4220,SIM0001,1.0\n"},
                          Case{"@sim:VQ4210", "VQ Instruments,VQ4210,SIM0001,1.0\n"}}) {
        SetEnvironment("VQ4210_VISA", c.setting);
        const ViSession session = Open(Manager());
        ASSERT_EQ(Write(session, "*IDN?\n"), VI_SUCCESS);
        EXPECT_EQ(ReadUpTo(session, 100).bytes, c.identity) << c.setting;
        // The first two settings open the same model, so a session left open would still hold the
        // exclusive lock when the second one is opened.
        ASSERT_EQ(viClose(session), VI_SUCCESS);
    }
    // An unknown model is refused when the manager opens, before any resource is named. Manager()
    // expects success, so the call is made directly.
    SetEnvironment("VQ4210_VISA", "@sim:VQ4230");
    ViSession rm = VI_NULL;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
}

TEST_F(SimBackend, ExclusiveOpenLocksTheInstrument) {
    const ViSession rm = Manager();
    const ViSession holder = Open(rm);
    ViSession other = VI_NULL;
    // The lock belongs to the instrument, not to the manager: a second manager is refused as well.
    EXPECT_EQ(viOpen(Manager(), kSimResource, VI_EXCLUSIVE_LOCK, 0, &other), VI_ERROR_RSRC_LOCKED);
    // Opening without a lock succeeds while another session holds one; it is the reads and writes
    // that are refused.
    const ViSession unlocked = Open(rm, VI_NO_LOCK);
    EXPECT_EQ(Write(unlocked, "C1:BSWV FRQ,5\r"), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(ReadUpTo(unlocked, 10).status, VI_ERROR_RSRC_LOCKED);
    // Still the power-on 1000 Hz, so the refused write did not reach the instrument.
    EXPECT_EQ(Instrument().channel(1).wave.frequency, 1000.0);

    EXPECT_EQ(viOpen(rm, kSimResource, VI_SHARED_LOCK, 0, &other), VI_ERROR_INV_ACC_MODE);
    EXPECT_EQ(viOpen(rm, "USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR", VI_NO_LOCK, 0, &other), VI_ERROR_RSRC_NFOUND);

    ASSERT_EQ(viClose(holder), VI_SUCCESS);
    EXPECT_EQ(Write(unlocked, "C1:BSWV FRQ,5\r"), VI_SUCCESS);
    // The unlocked session is still open here and does not stop an exclusive open.
    Open(Manager());
}

TEST_F(SimBackend, ClosingTheManagerReleasesTheLock) {
    const ViSession rm = Manager();
    Open(rm);
    ASSERT_EQ(viClose(rm), VI_SUCCESS);
    // The check is the expectation inside Open, which would fail if the lock had survived its
    // manager.
    Open(Manager());
}

TEST_F(SimBackend, SessionSettings) {
    const ViSession rm = Manager();
    const ViSession session = Open(rm);
    struct Case {
        ViAttr attr;
        ViAttrState value;
        ViStatus status;
    };
    // Two kinds of refusal: VI_ERROR_NSUP_ATTR_STATE for a settable attribute given a bad value,
    // such as 256 for a one-byte character, and VI_ERROR_NSUP_ATTR for an attribute that can't be
    // set at all.
    const Case cases[] = {
        {VI_ATTR_TMO_VALUE, 1000, VI_SUCCESS},
        {VI_ATTR_TMO_VALUE, VI_TMO_INFINITE, VI_SUCCESS},
        {VI_ATTR_TERMCHAR, 10, VI_SUCCESS},
        {VI_ATTR_TERMCHAR, 256, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_TERMCHAR_EN, VI_TRUE, VI_SUCCESS},
        {VI_ATTR_TERMCHAR_EN, 2, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_SUPPRESS_END_EN, VI_FALSE, VI_SUCCESS},
        {VI_ATTR_SEND_END_EN, VI_TRUE, VI_SUCCESS},
        {VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS, VI_SUCCESS},
        {VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_DISABLE, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS, VI_SUCCESS},
        {VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_WHEN_FULL, VI_ERROR_NSUP_ATTR_STATE},
        {VI_ATTR_MANF_ID, 1, VI_ERROR_NSUP_ATTR},
        {0x3FFF0001u, 0, VI_ERROR_NSUP_ATTR},
    };
    for (const Case &c : cases) {
        // std::hex stays in force for the value too, so 256 is printed as 100.
        EXPECT_EQ(viSetAttribute(session, c.attr, c.value), c.status) << std::hex << c.attr << " " << c.value;
    }
    // The same attribute and value succeed on a session; a manager has no time-out to set.
    EXPECT_EQ(viSetAttribute(rm, VI_ATTR_TMO_VALUE, 1000), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viSetBuf(session, VI_READ_BUF | VI_WRITE_BUF, 5000), VI_SUCCESS);
    EXPECT_EQ(viSetBuf(session, 16, 5000), VI_ERROR_INV_MASK);
    EXPECT_EQ(viFlush(session, VI_WRITE_BUF), VI_SUCCESS);
    EXPECT_EQ(viFlush(session, VI_READ_BUF), VI_SUCCESS);
    EXPECT_EQ(viFlush(session, 0), VI_ERROR_INV_MASK);
}

// Reads of the power-on BSWV reply, 51 bytes with a line feed at its end.
TEST_F(SimBackend, ReadsEndAtEndTermcharCountOrTimeOut) {
    struct Case {
        const char *what;
        ViAttr attr;
        ViAttrState value;
        // The three vectors run in parallel, one entry per read. The loop goes by counts, so the
        // other two must be at least as long.
        std::vector<ViUInt32> counts;
        std::vector<ViStatus> statuses;
        std::vector<std::string> pieces;
    };
    const std::string reply = kPowerOnReply;
    // These fix which ending wins when several fall on the same byte. The 51st byte is the line
    // feed and carries END: reading 51 or 200 bytes gives VI_SUCCESS, even with the termination
    // character enabled. With END suppressed, a count of 51 is simply reached, while 200 keeps
    // waiting after 51 bytes and times out. A zero count consumes nothing.
    const Case cases[] = {
        {"whole at END", VI_ATTR_TERMCHAR_EN, VI_FALSE, {200}, {VI_SUCCESS}, {reply}},
        {"exactly its length", VI_ATTR_TERMCHAR_EN, VI_FALSE, {51}, {VI_SUCCESS}, {reply}},
        {"the rest stays for the next read",
         VI_ATTR_TERMCHAR_EN,
         VI_FALSE,
         {10, 200},
         {VI_SUCCESS_MAX_CNT, VI_SUCCESS},
         {reply.substr(0, 10), reply.substr(10)}},
        {"at the termination character, END first",
         VI_ATTR_TERMCHAR_EN,
         VI_TRUE,
         {200},
         {VI_SUCCESS},
         {reply}},
        {"END suppressed: the time-out, the bytes counted",
         VI_ATTR_SUPPRESS_END_EN,
         VI_TRUE,
         {200},
         {VI_ERROR_TMO},
         {reply}},
        {"END suppressed, count reached", VI_ATTR_SUPPRESS_END_EN, VI_TRUE, {51}, {VI_SUCCESS_MAX_CNT}, {reply}},
        {"a zero count", VI_ATTR_TERMCHAR_EN, VI_FALSE, {0, 200}, {VI_SUCCESS_MAX_CNT, VI_SUCCESS}, {"", reply}},
    };
    for (const Case &c : cases) {
        // A new session for each case, so an attribute set by one case does not carry over to the
        // next.
        const ViSession rm = Manager();
        const ViSession session = Open(rm);
        ASSERT_EQ(viSetAttribute(session, c.attr, c.value), VI_SUCCESS);
        ASSERT_EQ(Write(session, "C1:BSWV?\r"), VI_SUCCESS);
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            const Read read = ReadUpTo(session, c.counts[i]);
            EXPECT_EQ(read.status, c.statuses[i]) << c.what << ", read " << i;
            EXPECT_EQ(read.bytes, c.pieces[i]) << c.what << ", read " << i;
        }
        ASSERT_EQ(viClose(rm), VI_SUCCESS);
    }
}

TEST_F(SimBackend, TermcharEndsAReadInsideTheReply) {
    const ViSession session = Open(Manager());
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR, ','), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(Write(session, "C1:BSWV?\r"), VI_SUCCESS);
    // Stops after the first comma, 13 bytes in, and keeps that comma. The next read carries on
    // from the byte after it.
    const Read first = ReadUpTo(session, 200);
    EXPECT_EQ(first.status, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(first.bytes, "C1:BSWV WVTP,");
    const Read second = ReadUpTo(session, 200);
    EXPECT_EQ(second.status, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(second.bytes, "SINE,");
}

TEST_F(SimBackend, AReadWithNothingPendingWaitsTheSessionTimeOut) {
    struct Case {
        ViUInt32 timeout_ms;
        std::vector<double> waits;
    };
    // Milliseconds become seconds, so 2500 is recorded as 2.5. A zero time-out still records a
    // pause of 0.0; an infinite one records none and returns the time-out error instead of
    // hanging.
    for (const Case &c : {Case{1000, {1.0}}, Case{0, {0.0}}, Case{2500, {2.5}}, Case{VI_TMO_INFINITE, {}}}) {
        const ViSession session = Open(Manager());
        ASSERT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, c.timeout_ms), VI_SUCCESS);
        // A setting rather than a query, so no reply is pending for the read.
        ASSERT_EQ(Write(session, "C1:BSWV FRQ,5\r"), VI_SUCCESS);
        // Drops any pause made while opening or writing, leaving just those of the read.
        delays.clear();
        const Read read = ReadUpTo(session, 100);
        EXPECT_EQ(read.status, VI_ERROR_TMO);
        EXPECT_EQ(read.bytes, "");
        EXPECT_EQ(delays, c.waits) << c.timeout_ms;
        ASSERT_EQ(viClose(session), VI_SUCCESS);
    }
    const ViSession fresh = Open(Manager());
    delays.clear();
    EXPECT_EQ(ReadUpTo(fresh, 100).status, VI_ERROR_TMO);
    EXPECT_THAT(delays, ElementsAre(2.0)) << "a new session waits 2000 ms";
}

TEST_F(SimBackend, WritesWithoutEndFormOneMessage) {
    const ViSession session = Open(Manager());
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(Write(session, "C1:BSWV WVTP,"), VI_SUCCESS);
    ASSERT_EQ(Write(session, "DC,OFST,"), VI_SUCCESS);
    EXPECT_EQ(Instrument().channel(1).wave.type, "SINE") << "no message before END";
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
    // This write carries END, so the three pieces run as "C1:BSWV WVTP,DC,OFST,2".
    ASSERT_EQ(Write(session, "2"), VI_SUCCESS);
    EXPECT_EQ(Instrument().channel(1).wave.type, "DC");
    EXPECT_EQ(Instrument().channel(1).wave.offset, 2.0);
    EXPECT_THAT(Instrument().errors(), IsEmpty());
}

// An upload, its zero bytes included, written in one session; read back
// whole in a later connection.
TEST_F(SimBackend, StateOutlivesTheConnection) {
    std::string samples;
    // The braces build a two-byte string from the list, a value from 0 to 6 and then a zero.
    for (int i = 0; i < sim::kStorePoints; ++i) samples += std::string{static_cast<char>(i % 7), 0};
    const std::string header =
        "WVDT M59,WVNM,w,TYPE,5,LENGTH,32KB,FREQ,10.000000,AMPL,1.000000,OFST,0.000000,PHASE,0.0";
    const ViSession first = Manager();
    const ViSession writer = Open(first);
    ASSERT_EQ(Write(writer, header + ",WAVEDATA," + samples), VI_SUCCESS);
    ASSERT_EQ(Write(writer, "C2:OUTP ON\r"), VI_SUCCESS);
    // Releases the writer's exclusive lock, without which the reader could not open.
    ASSERT_EQ(viClose(first), VI_SUCCESS);

    const ViSession reader = Open(Manager());
    ASSERT_EQ(Write(reader, "C2:OUTP?\r"), VI_SUCCESS);
    EXPECT_EQ(ReadUpTo(reader, 200).bytes, "C2:OUTP ON,LOAD,HZ,PLRT,NOR\n");
    ASSERT_EQ(Write(reader, "WVDT M59?\r"), VI_SUCCESS);
    // The count leaves room beyond the whole reply, so the read ends at END with VI_SUCCESS rather
    // than at the count.
    const Read block = ReadUpTo(reader, 32968);
    EXPECT_EQ(block.status, VI_SUCCESS);
    // The numbers come back in the instrument's own form, 10.000000 as 10HZ, so the header is
    // spelled out again; the samples must return byte for byte.
    EXPECT_EQ(block.bytes,
              "WVDT M59,WVNM,w,TYPE,5,LENGTH,32KB,FREQ,10HZ,AMPL,1V,OFST,0V,PHASE,0,WAVEDATA," + samples + "\n");
    EXPECT_THAT(Instrument().errors(), IsEmpty());
}

}  // namespace
}  // namespace vq::test
