/*
 * Drives the simulated instruments behind the "@sim" setting through the VISA calls, from finding
 * and opening a resource to writing commands and reading replies. The fixture's Manager opens a
 * resource manager under the current setting, Open adds a session, and Write, ReadUpTo and Ask
 * exchange bytes with it. The instruments belong to the process and keep their state and locks
 * between connections, so SetUp resets them and TearDown closes the managers. Tests also look at
 * an instrument's state directly, without a session. The last test calls the backend's own
 * operations instead of the VISA layer.
 */
#include "visa/sim_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fake_visa.h"
#include "platform/timing.h"
#include "visa/backend.h"
#include "visa/visa.h"

namespace vq::test {
namespace {

using namespace visa;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char *kDriverExpression = "USB?*INSTR{VI_ATTR_MANF_ID == 0xF4ED}";
// The length matters as well as the text: the read tests ask for exactly 51 bytes, so a changed
// reply needs new counts there.
constexpr const char *kPowerOnReply = "C1:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0\n";
// The serial number follows the position in the setting's list, not the model: the second entry is
// SIM0002 whether it is a VQ4220 or a VQ4210.
constexpr const char *kSecondResource = "USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR";
constexpr const char *kThirdResource = "USB0::0xF4ED::0xEE3A::SIM0003::0::INSTR";

// An instrument of the process, by its key.
struct Key {
    sim::Model model;
    const char *serial;
};

// Every instrument the tests reach.
constexpr Key kInstruments[] = {{sim::Model::VQ4220, "SIM0001"},
                                {sim::Model::VQ4210, "SIM0001"},
                                {sim::Model::VQ4220, "SIM0002"},
                                {sim::Model::VQ4210, "SIM0002"},
                                {sim::Model::VQ4210, "SIM0003"}};

// Returns the instrument itself, so a Reset or a check made here acts on the same state that the
// sessions change.
sim::Instrument &InstrumentOf(const Key &key) { return SimulatedInstrument(key.model, key.serial); }

// In seconds. It stands outside the fixture because RecordDelay is a free function that receives
// nothing but the duration.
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
        // Without this, a frequency of 5 left behind by one test would reach another that expects
        // the power-on 1000.
        for (const Key &key : kInstruments) InstrumentOf(key).Reset();
    }

    void TearDown() override {
        // Closing a manager also ends its sessions and frees their locks, so a lock cannot carry
        // over and refuse the next test's exclusive open. The result is ignored because a test may
        // have closed the manager already.
        for (const ViSession rm : managers_) viClose(rm);
        timing::SetDelayHandler(nullptr);
        SetEnvironment("VQ4210_VISA", nullptr);
    }

    ViSession Manager() {
        ViSession rm = VI_NULL;
        // EXPECT and not ASSERT, since a fatal googletest assertion needs a function that returns
        // void. After a failure the test goes on with whatever handle is in rm.
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        managers_.push_back(rm);
        return rm;
    }

    // A manager of the setting `setting` ("@sim:VQ4220,VQ4210").
    ViSession Manager(const char *setting) {
        // The setting stays in force for later calls of Manager() in the same test, until another
        // one replaces it.
        SetEnvironment("VQ4210_VISA", setting);
        return Manager();
    }

    // The session is not recorded for TearDown; it ends with its manager. By default it takes the
    // exclusive lock, so a second such call for the same instrument fails until the first session
    // is closed.
    ViSession Open(ViSession rm, ViUInt32 mode = VI_EXCLUSIVE_LOCK, const char *resource = kSimResource) {
        ViSession session = VI_NULL;
        EXPECT_EQ(viOpen(rm, resource, mode, 0, &session), VI_SUCCESS) << resource;
        return session;
    }

    // The count comes from the string's size, not from a terminating null, so an upload with zero
    // bytes inside is sent whole.
    static ViStatus Write(ViSession session, const std::string &bytes) {
        return viWrite(session, reinterpret_cast<const unsigned char *>(bytes.data()),
                       static_cast<ViUInt32>(bytes.size()), nullptr);
    }

    // The bytes count even when the status is an error: a read that times out may already have
    // delivered part or all of a reply.
    struct Read {
        ViStatus status;
        std::string bytes;
    };

    static Read ReadUpTo(ViSession session, ViUInt32 count) {
        std::string buffer(count, '\0');
        // Starts at zero so that a refused read which stores no count gives an empty string and
        // not `count` null characters.
        ViUInt32 received = 0;
        const ViStatus status = viRead(session, reinterpret_cast<unsigned char *>(buffer.data()), count, &received);
        // Cuts the buffer to what arrived: a 51-byte reply to a 200-byte read leaves 51
        // characters.
        buffer.resize(received);
        return {status, buffer};
    }

    // Writes `query` and reads its reply.
    static std::string Ask(ViSession session, const std::string &query) {
        EXPECT_EQ(Write(session, query), VI_SUCCESS) << query;
        // The read status is dropped here, so a missing reply shows up as an empty string in the
        // caller's comparison.
        return ReadUpTo(session, 200).bytes;
    }

    // The reply to `query` from `resource` in a connection of its own.
    std::string AskOnce(const char *setting, const char *resource, const std::string &query) {
        const ViSession rm = Manager(setting);
        const std::string reply = Ask(Open(rm, VI_EXCLUSIVE_LOCK, resource), query);
        // Frees the exclusive lock, so that the next call can open the same instrument again.
        EXPECT_EQ(viClose(rm), VI_SUCCESS);
        return reply;
    }

    // The instrument that "@sim" opens. Looking at it directly needs no session, so it works even
    // while another session holds the lock.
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
    // A well-formed expression that matches nothing and a malformed one must give different
    // errors. The rows also pass a null count, which the search has to accept.
    for (const Case &c :
         {Case{"?*", VI_SUCCESS}, Case{"usb0::0xf4ed::?*::instr", VI_SUCCESS},
          Case{"USB?*INSTR{VI_ATTR_USB_SERIAL_NUM == \"SIM0001\"}", VI_SUCCESS},
          Case{"USB?*INSTR{VI_ATTR_MANF_ID == 0x1234}", VI_ERROR_RSRC_NFOUND},
          Case{"GPIB?*INSTR", VI_ERROR_RSRC_NFOUND}, Case{"USB?*INSTR{VI_ATTR_MANF_ID ==", VI_ERROR_INV_EXPR}}) {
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
        // Has to come before Manager(), because the setting is read when the manager is opened.
        SetEnvironment("VQ4210_VISA", c.setting);
        const ViSession session = Open(Manager());
        ASSERT_EQ(Write(session, "*IDN?\n"), VI_SUCCESS);
        EXPECT_EQ(ReadUpTo(session, 100).bytes, c.identity) << c.setting;
        // "@sim" and "@sim:VQ4220" reach the same instrument, so the next round's exclusive open
        // would be refused if this session still held the lock.
        ASSERT_EQ(viClose(session), VI_SUCCESS);
    }
    // An unknown model already fails at the manager, before there is anything to search or open.
    SetEnvironment("VQ4210_VISA", "@sim:VQ4230");
    ViSession rm = VI_NULL;
    EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
}

TEST_F(SimBackend, ExclusiveOpenLocksTheInstrument) {
    const ViSession rm = Manager();
    const ViSession holder = Open(rm);
    ViSession other = VI_NULL;
    EXPECT_EQ(viOpen(Manager(), kSimResource, VI_EXCLUSIVE_LOCK, 0, &other), VI_ERROR_RSRC_LOCKED);
    // Opening without a lock succeeds while another session holds one; it is the later write and
    // read that are refused.
    const ViSession unlocked = Open(rm, VI_NO_LOCK);
    EXPECT_EQ(Write(unlocked, "C1:BSWV FRQ,5\r"), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(ReadUpTo(unlocked, 10).status, VI_ERROR_RSRC_LOCKED);
    // Still the power-on value, which shows that the refused write did not change the instrument.
    EXPECT_EQ(Instrument().channel(1).wave.frequency, 1000.0);

    EXPECT_EQ(viOpen(rm, kSimResource, VI_SHARED_LOCK, 0, &other), VI_ERROR_INV_ACC_MODE);
    // The process has a SIM0002, but the plain "@sim" setting lists one resource, so the name is
    // not found.
    EXPECT_EQ(viOpen(rm, "USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR", VI_NO_LOCK, 0, &other), VI_ERROR_RSRC_NFOUND);

    ASSERT_EQ(viClose(holder), VI_SUCCESS);
    EXPECT_EQ(Write(unlocked, "C1:BSWV FRQ,5\r"), VI_SUCCESS);
    // The session without a lock is still open and must not stand in the way of an exclusive one.
    // The check is the expectation inside Open.
    Open(Manager());
}

TEST_F(SimBackend, ClosingTheManagerReleasesTheLock) {
    const ViSession rm = Manager();
    // The session is left open on purpose: closing the manager alone has to release its lock.
    Open(rm);
    ASSERT_EQ(viClose(rm), VI_SUCCESS);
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
    // Two refusals are told apart: a supported attribute given a state it cannot take, such as 256
    // for a one-byte termination character, and an attribute that cannot be set on a session at
    // all.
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
        // std::hex stays in effect for the value too, so a failure with 1000 prints 3e8.
        EXPECT_EQ(viSetAttribute(session, c.attr, c.value), c.status) << std::hex << c.attr << " " << c.value;
    }
    // The time-out belongs to an instrument session, so the manager refuses the same call that
    // succeeds above.
    EXPECT_EQ(viSetAttribute(rm, VI_ATTR_TMO_VALUE, 1000), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viSetBuf(session, VI_READ_BUF | VI_WRITE_BUF, 5000), VI_SUCCESS);
    // The mask must name the read or the write buffer; 16 names neither, and the 0 passed to
    // viFlush below names none.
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
        // This vector and the next two run in parallel: entry i holds the count asked for, the
        // status and the bytes of read i.
        std::vector<ViUInt32> counts;
        std::vector<ViStatus> statuses;
        std::vector<std::string> pieces;
    };
    const std::string reply = kPowerOnReply;
    // A count equal to the 51-byte reply reports VI_SUCCESS because END arrives with the last
    // byte; with END suppressed the same read reports VI_SUCCESS_MAX_CNT. A read of 10 leaves 41
    // bytes for the next one, and a read of 0 takes nothing away.
    const Case cases[] = {
        {"whole at END", VI_ATTR_TERMCHAR_EN, VI_FALSE, {200}, {VI_SUCCESS}, {reply}},
        {"exactly its length", VI_ATTR_TERMCHAR_EN, VI_FALSE, {51}, {VI_SUCCESS}, {reply}},
        {"the rest stays for the next read",
         VI_ATTR_TERMCHAR_EN,
         VI_FALSE,
         {10, 200},
         {VI_SUCCESS_MAX_CNT, VI_SUCCESS},
         {reply.substr(0, 10), reply.substr(10)}},
        {"at the termination character, END first", VI_ATTR_TERMCHAR_EN, VI_TRUE, {200}, {VI_SUCCESS}, {reply}},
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
        // A new session for each case starts with fresh attributes; otherwise a suppressed END
        // would carry over into the following cases.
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
    const Read first = ReadUpTo(session, 200);
    // The comma comes before the end of the reply, so the status names the termination character.
    // The comma itself is delivered, making 13 bytes, and the next read carries on right behind
    // it.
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
    // Milliseconds become seconds, so 2500 is recorded as 2.5. A time-out of zero still records
    // one pause of 0.0, while an infinite one records none and returns VI_ERROR_TMO instead of
    // hanging.
    for (const Case &c : {Case{1000, {1.0}}, Case{0, {0.0}}, Case{2500, {2.5}}, Case{VI_TMO_INFINITE, {}}}) {
        const ViSession session = Open(Manager());
        ASSERT_EQ(viSetAttribute(session, VI_ATTR_TMO_VALUE, c.timeout_ms), VI_SUCCESS);
        // A command without a question mark produces no reply, so the read finds nothing pending.
        ASSERT_EQ(Write(session, "C1:BSWV FRQ,5\r"), VI_SUCCESS);
        // Drops pauses recorded before the read, so that the comparison covers the read alone.
        delays.clear();
        const Read read = ReadUpTo(session, 100);
        EXPECT_EQ(read.status, VI_ERROR_TMO);
        EXPECT_EQ(read.bytes, "");
        EXPECT_EQ(delays, c.waits) << c.timeout_ms;
        ASSERT_EQ(viClose(session), VI_SUCCESS);
    }
    // The sessions in the loop had their time-out set, so the initial value needs a session that
    // nobody has changed.
    const ViSession fresh = Open(Manager());
    delays.clear();
    EXPECT_EQ(ReadUpTo(fresh, 100).status, VI_ERROR_TMO);
    EXPECT_THAT(delays, ElementsAre(2.0)) << "a new session waits 2000 ms";
}

TEST_F(SimBackend, WritesWithoutEndFormOneMessage) {
    const ViSession session = Open(Manager());
    // With END held back, the writes pile up as the start of a message and nothing runs yet.
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(Write(session, "C1:BSWV WVTP,"), VI_SUCCESS);
    ASSERT_EQ(Write(session, "DC,OFST,"), VI_SUCCESS);
    EXPECT_EQ(Instrument().channel(1).wave.type, "SINE") << "no message before END";
    ASSERT_EQ(viSetAttribute(session, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
    // END goes out with this byte and completes "C1:BSWV WVTP,DC,OFST,2"; the message needs no
    // line feed or carriage return.
    ASSERT_EQ(Write(session, "2"), VI_SUCCESS);
    EXPECT_EQ(Instrument().channel(1).wave.type, "DC");
    EXPECT_EQ(Instrument().channel(1).wave.offset, 2.0);
    // An error here would mean that a fragment had been taken for a command of its own.
    EXPECT_THAT(Instrument().errors(), IsEmpty());
}

// An upload, its zero bytes included, written in one session; read back
// whole in a later connection.
TEST_F(SimBackend, StateOutlivesTheConnection) {
    std::string samples;
    // Each point is two bytes, i % 7 and then zero, so point 8 gives 1, 0. The braces matter: in
    // parentheses the two values would mean a repeat count and a character.
    for (int i = 0; i < sim::kStorePoints; ++i) samples += std::string{static_cast<char>(i % 7), 0};
    const std::string header =
        "WVDT M59,WVNM,w,TYPE,5,LENGTH,32KB,FREQ,10.000000,AMPL,1.000000,OFST,0.000000,PHASE,0.0";
    const ViSession first = Manager();
    const ViSession writer = Open(first);
    ASSERT_EQ(Write(writer, header + ",WAVEDATA," + samples), VI_SUCCESS);
    ASSERT_EQ(Write(writer, "C2:OUTP ON\r"), VI_SUCCESS);
    // Ends the writer's session and its lock; without this the reader's exclusive open would be
    // refused.
    ASSERT_EQ(viClose(first), VI_SUCCESS);

    const ViSession reader = Open(Manager());
    ASSERT_EQ(Write(reader, "C2:OUTP?\r"), VI_SUCCESS);
    EXPECT_EQ(ReadUpTo(reader, 200).bytes, "C2:OUTP ON,LOAD,HZ,PLRT,NOR\n");
    ASSERT_EQ(Write(reader, "WVDT M59?\r"), VI_SUCCESS);
    // The count has to cover the header, all the samples and the line feed; otherwise the read
    // would stop at the count and not report VI_SUCCESS.
    const Read block = ReadUpTo(reader, 32968);
    EXPECT_EQ(block.status, VI_SUCCESS);
    // The samples come back byte for byte, but the header is written anew: 10.000000 returns as
    // 10HZ and 1.000000 as 1V.
    EXPECT_EQ(block.bytes,
              "WVDT M59,WVNM,w,TYPE,5,LENGTH,32KB,FREQ,10HZ,AMPL,1V,OFST,0V,PHASE,0,WAVEDATA," + samples + "\n");
    EXPECT_THAT(Instrument().errors(), IsEmpty());
}

// Each find lists the matching resources in the order of the option's list,
// the first one stored at once and the others by viFindNext.
TEST_F(SimBackend, FindListsTheMatchingInstrumentsInListOrder) {
    struct Case {
        const char *setting;
        const char *expression;
        std::vector<std::string> matches;
    };
    // Both models carry the same model code and manufacturer id, so a condition on those finds
    // them together, while the serial number singles one out. Model names in the setting may be in
    // any letter case.
    const Case cases[] = {
        {"@sim:VQ4220,VQ4210", "?*INSTR", {kSimResource, kSecondResource}},
        {"@sim:vq4210,VQ4220,Vq4210", kDriverExpression, {kSimResource, kSecondResource, kThirdResource}},
        {"@sim:VQ4220,VQ4210", "USB?*INSTR{VI_ATTR_USB_SERIAL_NUM == \"SIM0002\"}", {kSecondResource}},
        {"@sim:VQ4220,VQ4210",
         "USB?*INSTR{VI_ATTR_MODEL_CODE == 0xEE3A && VI_ATTR_MANF_ID == 0xF4ED}",
         {kSimResource, kSecondResource}},
        {"@sim:VQ4220,VQ4210,VQ4210", "usb0::?*::sim000[23]::?*", {kSecondResource, kThirdResource}},
        {"@sim:VQ4210,VQ4210", "?*{VI_ATTR_RSRC_NAME == \"USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR\"}", {kSimResource}},
        {"@sim:VQ4220,VQ4210", "USB?*INSTR{VI_ATTR_USB_SERIAL_NUM == \"SIM0003\"}", {}},
    };
    for (const Case &c : cases) {
        const ViSession rm = Manager(c.setting);
        ViFindList list = VI_NULL;
        // Starts at a value that no row expects, so a search without matches must really store
        // zero.
        ViUInt32 count = 99;
        char desc[VI_FIND_BUFLEN] = {};
        const ViStatus status = viFindRsrc(rm, c.expression, &list, &count, desc);
        EXPECT_EQ(count, c.matches.size()) << c.setting << " " << c.expression;
        if (c.matches.empty()) {
            EXPECT_EQ(status, VI_ERROR_RSRC_NFOUND) << c.setting << " " << c.expression;
            // A failed search gives no list to walk.
            continue;
        }
        ASSERT_EQ(status, VI_SUCCESS) << c.setting << " " << c.expression;
        // viFindRsrc itself delivers the first match, so the walk with viFindNext starts at the
        // second.
        std::vector<std::string> found = {desc};
        while (viFindNext(list, desc) == VI_SUCCESS) found.push_back(desc);
        EXPECT_EQ(found, c.matches) << c.setting << " " << c.expression;
        EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND) << "a walked list stays at its end";
    }
}

// Managers of one setting share its listing: each opens any instrument it
// lists by name, in any letter case, and no other.
TEST_F(SimBackend, OpensAListedInstrumentByNameInAnyLetterCase) {
    // The name has to match as a whole: one letter short, as in INST, is not found, and neither is
    // an empty name. SIM0003 needs a list of at least three entries.
    const struct {
        const char *setting;
        const char *resource;
        ViStatus status;
    } cases[] = {
        {"@sim:VQ4220,VQ4210,VQ4210", kThirdResource, VI_SUCCESS},
        {"@sim:VQ4220,VQ4210,VQ4210", "usb0::0xf4ed::0xee3a::sim0002::0::instr", VI_SUCCESS},
        {"@sim:VQ4220,VQ4210", kThirdResource, VI_ERROR_RSRC_NFOUND},
        {"@sim:VQ4220,VQ4210", "USB0::0xF4ED::0xEE3A::SIM0002::0::INST", VI_ERROR_RSRC_NFOUND},
        {"@sim:VQ4220,VQ4210,VQ4210", "", VI_ERROR_RSRC_NFOUND},
    };
    for (const auto &c : cases) {
        ViSession session = VI_NULL;
        const ViSession rm = Manager(c.setting);
        EXPECT_EQ(viOpen(rm, c.resource, VI_NO_LOCK, 0, &session), c.status) << c.setting << " " << c.resource;
        viClose(rm);
    }
}

TEST_F(SimBackend, EachInstrumentIdentifiesItselfWithItsSerialNumber) {
    struct Case {
        const char *resource;
        const char *identity;
    };
    const ViSession rm = Manager("@sim:VQ4220,vq4210,VQ4210");
    for (const Case &c : {Case{kSimResource, "VQ Instruments,VQ4220,SIM0001,1.0\n"},
                          Case{"usb0::0xf4ed::0xee3a::sim0002::0::instr", "VQ Instruments,VQ4210,SIM0002,1.0\n"},
                          Case{kThirdResource, "VQ Instruments,VQ4210,SIM0003,1.0\n"}}) {
        // The earlier sessions stay open and locked, which works because each row opens a
        // different instrument.
        EXPECT_EQ(Ask(Open(rm, VI_EXCLUSIVE_LOCK, c.resource), "*IDN?\n"), c.identity) << c.resource;
    }
    ViSession other = VI_NULL;
    EXPECT_EQ(viOpen(rm, "USB0::0xF4ED::0xEE3A::SIM0004::0::INSTR", VI_NO_LOCK, 0, &other), VI_ERROR_RSRC_NFOUND);
}

// The instruments are known by serial number and model: "@sim" and the first
// of a list that starts with a VQ4220 reach one instrument, SIM0001 as a
// VQ4210 is another.
TEST_F(SimBackend, ASettingReachesOnlyTheInstrumentItWasSentTo) {
    struct Case {
        const char *setting;
        const char *resource;
        Key changed;
    };
    const Case cases[] = {
        {"@sim", kSimResource, {sim::Model::VQ4220, "SIM0001"}},
        {"@sim:VQ4220,VQ4210", kSimResource, {sim::Model::VQ4220, "SIM0001"}},
        {"@sim:VQ4220,VQ4210", kSecondResource, {sim::Model::VQ4210, "SIM0002"}},
        {"@sim:VQ4210", kSimResource, {sim::Model::VQ4210, "SIM0001"}},
        {"@sim:VQ4210,VQ4220", kSecondResource, {sim::Model::VQ4220, "SIM0002"}},
        {"@sim:VQ4210,VQ4210,VQ4210", kThirdResource, {sim::Model::VQ4210, "SIM0003"}},
    };
    for (const Case &c : cases) {
        // Two rows change the same instrument, so a 5 left over from the first could hide a write
        // that went astray in the second.
        for (const Key &key : kInstruments) InstrumentOf(key).Reset();
        const ViSession rm = Manager(c.setting);
        ASSERT_EQ(Write(Open(rm, VI_EXCLUSIVE_LOCK, c.resource), "C1:BSWV FRQ,5\r"), VI_SUCCESS);
        for (const Key &key : kInstruments) {
            // The string_view makes this compare the text of the serial numbers; comparing the two
            // pointers would compare addresses.
            const bool changed = key.model == c.changed.model && std::string_view(key.serial) == c.changed.serial;
            // Checks all five instruments: the addressed one must read 5 and the other four the
            // power-on 1000.
            EXPECT_EQ(InstrumentOf(key).channel(1).wave.frequency, changed ? 5.0 : 1000.0)
                << c.setting << " " << c.resource << ": " << key.serial
                << (key.model == sim::Model::VQ4210 ? " VQ4210" : " VQ4220");
        }
        ASSERT_EQ(viClose(rm), VI_SUCCESS);
    }
}

TEST_F(SimBackend, EachInstrumentKeepsItsStateAcrossConnections) {
    const ViSession rm = Manager("@sim:VQ4220,VQ4210");
    ASSERT_EQ(Write(Open(rm, VI_EXCLUSIVE_LOCK, kSecondResource), "C2:OUTP ON\r"), VI_SUCCESS);
    ASSERT_EQ(Write(Open(rm, VI_EXCLUSIVE_LOCK, kSimResource), "C1:BSWV FRQ,5\r"), VI_SUCCESS);
    // Both sessions hold exclusive locks, and the AskOnce calls below could not open the same
    // instruments before these are released.
    ASSERT_EQ(viClose(rm), VI_SUCCESS);

    // The lower-case spelling reaches the same instrument, so the output switched on above is
    // still on. The other instrument in the list must still report OFF.
    EXPECT_EQ(AskOnce("@sim:vq4220,vq4210", kSecondResource, "C2:OUTP?\r"), "C2:OUTP ON,LOAD,HZ,PLRT,NOR\n");
    EXPECT_EQ(AskOnce("@sim:VQ4220,VQ4210", kSimResource, "C2:OUTP?\r"), "C2:OUTP OFF,LOAD,HZ,PLRT,NOR\n");
    EXPECT_EQ(AskOnce("@sim", kSimResource, "C1:BSWV?\r"), "C1:BSWV WVTP,SINE,FRQ,5HZ,AMP,4V,OFST,0V,PHSE,0\n");
    // SIM0001 as a VQ4210 is a separate instrument and was not written to, so it still gives the
    // power-on reply.
    EXPECT_EQ(AskOnce("@sim:VQ4210", kSimResource, "C1:BSWV?\r"), kPowerOnReply);
}

TEST_F(SimBackend, TheExclusiveLockHoldsPerInstrumentAcrossManagers) {
    const ViSession holder = Open(Manager("@sim:VQ4220,VQ4210"), VI_EXCLUSIVE_LOCK, kSecondResource);
    const ViSession other = Manager("@sim:VQ4220,VQ4210");
    ViSession refused = VI_NULL;
    EXPECT_EQ(viOpen(other, kSecondResource, VI_EXCLUSIVE_LOCK, 0, &refused), VI_ERROR_RSRC_LOCKED);
    // The lock covers one instrument, not the whole list, so the manager just refused can still
    // open the other entry.
    Open(other, VI_EXCLUSIVE_LOCK, kSimResource);
    EXPECT_EQ(viOpen(Manager("@sim"), kSimResource, VI_EXCLUSIVE_LOCK, 0, &refused), VI_ERROR_RSRC_LOCKED)
        << "the same instrument through another option";
    // It has the same resource name as the locked instrument but a different model, so it is free.
    Open(Manager("@sim:VQ4210"), VI_EXCLUSIVE_LOCK, kSimResource);

    ASSERT_EQ(viClose(holder), VI_SUCCESS);
    // An earlier refusal leaves nothing behind: the same manager gets the lock once the holder has
    // closed.
    Open(other, VI_EXCLUSIVE_LOCK, kSecondResource);
}

TEST_F(SimBackend, MalformedModelListsAreRefused) {
    // An empty entry is refused at the start, in the middle or at the end of the list. So are a
    // wrong separator, a space after the comma and a name that merely begins like a model, such as
    // VQ42100.
    for (const char *setting : {"@sim:VQ4220,,", "@sim:,VQ4210", "@sim:VQ4220,", "@sim:,", "@sim:VQ4220;VQ4210",
                                "@sim:VQ4220,VQ4230", "@sim:VQ4220, VQ4210", "@sim:VQ42100"}) {
        SetEnvironment("VQ4210_VISA", setting);
        // Starts non-null, so the second check proves that a failed open stores VI_NULL.
        ViSession rm = 99;
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND) << setting;
        EXPECT_EQ(rm, VI_NULL) << setting;
    }
}

// The backend's operations on an id it no longer knows, here a closed
// session's, called directly as no layer handle can reach one.
TEST_F(SimBackend, OperationsOnAnUnknownIdAreInvalidObjects) {
    void *context = nullptr;
    ViSession rm = VI_NULL, closed = VI_NULL;
    // Called directly, the backend takes the model list alone, without the "@sim:" in front.
    ASSERT_EQ(kSimBackend.open_default_rm("VQ4220,VQ4210", &context, &rm), VI_SUCCESS);
    ASSERT_EQ(kSimBackend.open(context, rm, kSecondResource, VI_EXCLUSIVE_LOCK, 0, &closed), VI_SUCCESS);
    ASSERT_EQ(kSimBackend.close(context, closed), VI_SUCCESS);

    char desc[VI_FIND_BUFLEN] = {};
    // A query, chosen because it would leave a reply behind if it got through; the last check
    // looks for that reply.
    unsigned char bytes[8] = {'*', 'I', 'D', 'N', '?', '\n'};
    ViUInt32 moved = 0;
    struct Case {
        const char *operation;
        ViStatus status;
    };
    // The calls run here, in order, while the table is filled; the loop below just compares the
    // stored results.
    const Case cases[] = {
        {"find_next", kSimBackend.find_next(context, closed, desc)},
        {"set_attribute", kSimBackend.set_attribute(context, closed, VI_ATTR_TMO_VALUE, 1000)},
        {"set_buf", kSimBackend.set_buf(context, closed, VI_READ_BUF, 100)},
        {"flush", kSimBackend.flush(context, closed, VI_WRITE_BUF)},
        {"write", kSimBackend.write(context, closed, bytes, 6, &moved)},
        {"read", kSimBackend.read(context, closed, bytes, sizeof bytes, &moved)},
        {"close", kSimBackend.close(context, closed)},
    };
    for (const Case &c : cases) EXPECT_EQ(c.status, VI_ERROR_INV_OBJECT) << c.operation;
    // The manager's id must still be valid after all the failed calls. It is closed before the
    // context is released, and the context is not used after that.
    EXPECT_EQ(kSimBackend.close(context, rm), VI_SUCCESS);
    kSimBackend.release(context);
    EXPECT_FALSE(SimulatedInstrument(sim::Model::VQ4210, "SIM0002").TakeReply()) << "the write reached no instrument";
}

}  // namespace
}  // namespace vq::test
