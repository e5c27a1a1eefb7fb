// The session API against the scripted backend: opening and its failures,
// handles, the operations beside the 19 functions, the checks it adds, the
// pass-through, tracing and the texts of the statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "session_fixture.h"

namespace vq::test {
namespace {

using namespace visa;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests how sessions are opened, identified, used and closed, and what they send, mostly by
// comparing the fake's log with expected texts. Operations that have a vq4210_ function beside
// them are run together with it, and the two logs must agree. Tests whose subject is the opening
// call vq42xx_open themselves and close what they opened; the others use Open(), which clears the
// log and leaves the closing to the fixture. The non-finite constants serve the tests of refused
// reals.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs vq4210_init and vq42xx_open on the same identity reply and compares the logs step by step.
// Both read the identity, so a reply has to be queued ahead of each.
TEST_F(SessionApi, OpenRunsTheStepsOfInitAndKeepsTheIdentity) {
    // The operations of each call, without the ids, which differ.
    const auto operations = [this] {
        std::vector<std::string> texts;
        // The arguments are left out because they hold ids, which differ between the two openings.
        // A Delay keeps its arguments, so the lengths of the pauses are compared as well.
        for (const Call &call : fake.calls()) texts.push_back(call.op + (call.op == "Delay" ? call.args : ""));
        return texts;
    };
    fake.QueueReply(kIdn);
    ASSERT_EQ(vq4210_init(), 0);
    // Copied before ClearCalls() below empties the log that both lists are taken from.
    const std::vector<std::string> init = operations();
    const std::vector<std::string> init_writes = fake.Writes();
    fake.ClearCalls();

    fake.QueueReply(kIdn);
    vq42xx_session again = 0;
    ASSERT_EQ(vq42xx_open("", "@fake", &again), VI_SUCCESS);
    // 0 is what a failed open leaves in the handle, so a working session must have another value.
    ASSERT_NE(again, 0u);
    EXPECT_EQ(operations(), init);
    EXPECT_EQ(fake.Writes(), init_writes);

    // The identity is the reply cut at its commas, without the line feed behind the firmware. The
    // frequency limit follows the model: 50e6 for VQ4220 here, 25e6 for VQ4210 in the next test.
    // The word struct is needed because a function of the same name hides the type.
    struct vq42xx_identity identity {};
    ASSERT_EQ(vq42xx_identity(again, &identity), VI_SUCCESS);
    EXPECT_STREQ(identity.resource, "USB0::0xF4ED::0xEE3A::SN0001::0::INSTR");
    EXPECT_STREQ(identity.maker, "VQ Instruments");
    EXPECT_STREQ(identity.model, "VQ4220");
    EXPECT_STREQ(identity.serial, "SN0001");
    EXPECT_STREQ(identity.firmware, "1.0");
    EXPECT_EQ(identity.max_frequency, 50e6);
    EXPECT_EQ(vq42xx_identity(again, nullptr), -1);
    // This session was not opened by Open(), so the fixture does not know it and will not close
    // it.
    EXPECT_EQ(vq42xx_close(again), VI_SUCCESS);
}

TEST_F(SessionApi, OpenByNameOpensThatResourceWithoutASearch) {
    fake.QueueReply("VQ,VQ4210,7,2\n");
    vq42xx_session session = 0;
    ASSERT_EQ(vq42xx_open("USB0::0xF4ED::0xEE3A::OTHER::0::INSTR", "@fake", &session), VI_SUCCESS);
    // The instrument is opened by the second call, right behind the one that yields the resource
    // manager 100. A search would have to stand between the two.
    EXPECT_EQ(fake.CallTexts().at(1), "viOpen(100, USB0::0xF4ED::0xEE3A::OTHER::0::INSTR, 1, 0)");
    struct vq42xx_identity identity {};
    ASSERT_EQ(vq42xx_identity(session, &identity), VI_SUCCESS);
    EXPECT_STREQ(identity.resource, "USB0::0xF4ED::0xEE3A::OTHER::0::INSTR");
    EXPECT_EQ(identity.max_frequency, 25e6);
    vq42xx_close(session);
}

// Each failure has its own status, and leaves nothing open.
TEST_F(SessionApi, AFailedOpenSaysWhyAndLeavesNothingOpen) {
    // A silent instrument opens but has no identity reply queued, so it ends in a timeout; one
    // that answers with another model's name gets a status of its own.
    const struct {
        const char *what;
        const char *backend;
        std::function<void(FakeVisa &)> script;
        ViStatus result;
    } cases[] = {
        {"no library", "/nonexistent/libvisa.so", [](FakeVisa &) {}, VI_ERROR_LIBRARY_NFOUND},
        {"no instrument", "@fake", [](FakeVisa &f) { f.resources.clear(); }, VI_ERROR_RSRC_NFOUND},
        {"locked", "@fake", [](FakeVisa &f) { f.Answer("viOpen", VI_ERROR_RSRC_LOCKED); }, VI_ERROR_RSRC_LOCKED},
        {"busy", "@fake", [](FakeVisa &f) { f.Answer("viOpen", VI_ERROR_RSRC_BUSY); }, VI_ERROR_RSRC_BUSY},
        {"silent", "@fake", [](FakeVisa &) {}, VI_ERROR_TMO},
        {"another model", "@fake", [](FakeVisa &f) { f.QueueReply("Other,WG1000,1,1\n"); }, VQ42XX_ERROR_UNKNOWN_MODEL},
    };
    for (const auto &c : cases) {
        // A fresh fake drops the log, scripted answers and resource list of the row before. It has
        // to come ahead of the script, which would otherwise be wiped.
        fake = FakeVisa{};
        c.script(fake);
        // Starting from 77 shows that a failed open sets the handle to 0 itself.
        vq42xx_session session = 77;
        EXPECT_EQ(vq42xx_open(nullptr, c.backend, &session), c.result) << c.what;
        EXPECT_EQ(session, 0u) << c.what;
        // With the missing library the fake is not reached and its log stays empty. In the other
        // rows the resource manager 100 was opened, and closing it has to be the very last call.
        if (!fake.calls().empty()) {
            EXPECT_EQ(fake.calls().back().Text(), "viClose(100)") << c.what;
        }
    }
    EXPECT_EQ(vq42xx_open(nullptr, "@fake", nullptr), -1);
}

// A backend that cannot be reached is the reason given, also while another
// session is open in the process.
TEST_F(SessionApi, AMissingBackendIsTheReasonWhileAnotherSessionIsOpen) {
    const vq42xx_session open = Open();
    // Both ways of opening are tried, by search and by name. The cast gives the two entries one
    // type, without which the type of the braced list could not be deduced.
    for (const char *resource : {static_cast<const char *>(nullptr), "USB0::0xF4ED::0xEE3A::SN0001::0::INSTR"}) {
        // One backend is a file that does not exist, the other an unknown name behind an @.
        // Neither may fall back on the backend the open session is using.
        for (const char *backend : {"/nonexistent/libvisa.so", "@no-such-backend"}) {
            vq42xx_session session = 77;
            EXPECT_EQ(vq42xx_open(resource, backend, &session), VI_ERROR_LIBRARY_NFOUND) << backend;
            EXPECT_EQ(session, 0u) << backend;
        }
    }
    vq42xx_close(open);
}

// A closed handle must not lead to a session opened later, or a caller with an old copy would
// operate the new session's instrument. Closing twice is an error status and nothing more.
TEST_F(SessionApi, HandlesAreNeverReusedAndAClosedOneReachesNothing) {
    const vq42xx_session first = Open();
    ASSERT_EQ(vq42xx_close(first), VI_SUCCESS);
    const vq42xx_session second = Open();
    EXPECT_NE(second, first);
    EXPECT_EQ(vq42xx_MainOut(first, 0, 1), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vq42xx_close(first), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vq42xx_MainOut(0, 0, 1), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vq42xx_MainOut(0xFFFFFFFFu, 0, 1), VI_ERROR_INV_OBJECT);
    // Open() cleared the log and the four calls since then were refused, so one write here would
    // mean that a dead handle reached the second session.
    EXPECT_THAT(fake.Writes(), IsEmpty()) << "nothing reached the open session";
    // Shows that the second session does work, so the empty log above is due to the refusals.
    EXPECT_EQ(vq42xx_MainOut(second, 0, 1), VI_SUCCESS);
}

// Every operation beside the function of the same name of the 19: the same
// bytes go out, the same statuses come back.
TEST_F(SessionApi, EveryOperationSendsWhatItsFunctionSends) {
    // Static so that the lambdas can use them without captures. Setup is given the same d for each
    // of its reals; the values it stores there are not looked at.
    static std::vector<int> points(VQ4210_ARB_POINTS, 5);
    static int i;
    static double d;
    // The function works on the one connection made by Connect(), the operation on the session
    // passed in. A pair has to give both the same arguments, since the logs are compared as text.
    struct Pair {
        const char *name;
        std::function<int()> function;
        std::function<int(vq42xx_session)> operation;
    };
    const Pair pairs[] = {
        {"ConfigMain", [] { return vq4210_ConfigMain(1, 3); }, [](auto s) { return vq42xx_ConfigMain(s, 1, 3); }},
        {"MainFreq", [] { return vq4210_MainFreq(0, 1e3); }, [](auto s) { return vq42xx_MainFreq(s, 0, 1e3); }},
        {"MainAmplitude", [] { return vq4210_MainAmplitude(0, 4, 0.001); },
         [](auto s) { return vq42xx_MainAmplitude(s, 0, 4, 0.001); }},
        {"MainOffset", [] { return vq4210_MainOffset(1, 4, -1.5); },
         [](auto s) { return vq42xx_MainOffset(s, 1, 4, -1.5); }},
        {"MainSym", [] { return vq4210_MainSym(0, 2, 30); }, [](auto s) { return vq42xx_MainSym(s, 0, 2, 30); }},
        {"MainPhase", [] { return vq4210_MainPhase(1, 90); }, [](auto s) { return vq42xx_MainPhase(s, 1, 90); }},
        {"ArbSelect", [] { return vq4210_ArbSelect(0, 52); }, [](auto s) { return vq42xx_ArbSelect(s, 0, 52); }},
        {"setModulation", [] { return vq4210_setModulation(1, 4, 0, 1e3, 50, 2, 1); },
         [](auto s) { return vq42xx_setModulation(s, 1, 4, 0, 1e3, 50, 2, 1); }},
        {"setSweep", [] { return vq4210_setSweep(0, 100, 1e4, 2, 2, 1, 1, 1); },
         [](auto s) { return vq42xx_setSweep(s, 0, 100, 1e4, 2, 2, 1, 1, 1); }},
        {"setBurst", [] { return vq4210_setBurst(1, 0, 90, 2, 0.01, 1, 5, 0); },
         [](auto s) { return vq42xx_setBurst(s, 1, 0, 90, 2, 0.01, 1, 5, 0); }},
        {"MainOut", [] { return vq4210_MainOut(1, 1); }, [](auto s) { return vq42xx_MainOut(s, 1, 1); }},
        {"trigSweep", [] { return vq4210_trigSweep(0); }, [](auto s) { return vq42xx_trigSweep(s, 0); }},
        {"trigBurst", [] { return vq4210_trigBurst(1); }, [](auto s) { return vq42xx_trigBurst(s, 1); }},
        {"ArbStores", [] { return vq4210_ArbStores(3, const_cast<char *>("w v"), 1e3, 2, 0, points.data()); },
         [](auto s) { return vq42xx_ArbStores(s, 3, "w v", 1e3, 2, 0, points.data()); }},
        {"ArbRecall", [] { return vq4210_ArbRecall(3, points.data()); },
         [](auto s) { return vq42xx_ArbRecall(s, 3, points.data()); }},
        {"Setup", [] { return vq4210_Setup(1, &i, &d, &d, &d, &d, &d, &i); },
         [](auto s) { return vq42xx_Setup(s, 1, &i, &d, &d, &d, &d, &d, &i); }},
        {"SendSetup", [] { return vq4210_SendSetup(0, 2, 1e3, 4, 0, 0, 40, 1); },
         [](auto s) { return vq42xx_SendSetup(s, 0, 2, 1e3, 4, 0, 0, 40, 1); }},
    };
    // The order matters: the connection's instrument gets id 500 and the session's 501, and the
    // replacement further down counts on that.
    ASSERT_EQ(Connect(), 0);
    const vq42xx_session session = Open();
    for (const Pair &pair : pairs) {
        // Both sides of a pair meet the same conditions. The first write is answered with
        // VI_SUCCESS_MAX_CNT, a success other than 0, so a side that turned it into plain success
        // would show. A reply is queued for calls that read; calls that don't may leave it unread,
        // but as the text is the same each time, a leftover changes nothing.
        const auto run = [&](const std::function<int()> &call) {
            fake.ClearCalls();
            fake.Answer("viWrite", VI_SUCCESS_MAX_CNT);
            fake.QueueReply("reply");
            const int status = call();
            return std::pair{status, fake.CallTexts()};
        };
        const auto [function_status, function_calls] = run(pair.function);
        auto [operation_status, operation_calls] = run([&] { return pair.operation(session); });
        EXPECT_EQ(operation_status, function_status) << pair.name;
        for (std::string &call : operation_calls) {
            // Just the first 501 in a call is replaced, as the id stands ahead of the data:
            // viWrite(501, ...) becomes viWrite(500, ...). Calls without an id, such as a Delay,
            // stay as they are.
            const std::size_t own = call.find("501");
            if (own != std::string::npos) call.replace(own, 3, "500");
        }
        EXPECT_EQ(operation_calls, function_calls) << pair.name;
    }
}

// Reals that go to the instrument without a range of their own are refused
// when not finite, with the code of their place among the checked arguments;
// the 19 functions send them.
TEST_F(SessionApi, NonFiniteRealsAreRefusedWhereTheyWouldBeSent) {
    // The codes count the arguments after the session. For a sweep these are channel, start, stop
    // and time, then the source, so the bad source 3 gives -5; a burst's polarity is the eighth
    // and gives -8. The shape and source rows hold good reals, to show that the reals between do
    // not shift the later codes.
    const vq42xx_session s = Open();
    static const std::vector<int> points(VQ4210_ARB_POINTS, 0);
    const struct {
        const char *what;
        std::function<int(vq42xx_session)> call;
        int code;
    } cases[] = {
        {"AM depth", [](auto s) { return vq42xx_setModulation(s, 0, 1, kNaN, 1e3, 0, 0, 0); }, -3},
        {"PM deviation", [](auto s) { return vq42xx_setModulation(s, 0, 6, kInf, 1e3, 0, 0, 0); }, -3},
        {"modulating frequency", [](auto s) { return vq42xx_setModulation(s, 0, 3, 0, -kInf, 0, 0, 0); }, -4},
        {"FSK hop", [](auto s) { return vq42xx_setModulation(s, 0, 5, 0, 1e3, kNaN, 0, 0); }, -5},
        {"shape after the reals", [](auto s) { return vq42xx_setModulation(s, 0, 1, 50, 1e3, 0, 9, 0); }, -6},
        {"source after the reals", [](auto s) { return vq42xx_setModulation(s, 0, 1, 50, 1e3, 0, 0, 3); }, -7},
        {"sweep start", [](auto s) { return vq42xx_setSweep(s, 0, kNaN, 1e4, 1, 0, 0, 0, 0); }, -2},
        {"sweep stop", [](auto s) { return vq42xx_setSweep(s, 0, 1, kInf, 1, 0, 0, 0, 0); }, -3},
        {"sweep time", [](auto s) { return vq42xx_setSweep(s, 0, 1, 2, kNaN, 0, 0, 0, 0); }, -4},
        {"sweep source", [](auto s) { return vq42xx_setSweep(s, 0, 1, 2, 3, 3, 0, 0, 0); }, -5},
        {"burst phase", [](auto s) { return vq42xx_setBurst(s, 0, 1, kNaN, 0, 0, 0, 1, 0); }, -3},
        {"burst period", [](auto s) { return vq42xx_setBurst(s, 0, 0, 0, 0, kInf, 0, 1, 0); }, -5},
        {"burst polarity, behind the cycles", [](auto s) { return vq42xx_setBurst(s, 0, 1, 0, 0, 0, 0, 1, 2); }, -8},
        {"store frequency", [](auto s) { return vq42xx_ArbStores(s, 1, "w", kNaN, 1, 0, points.data()); }, -3},
        {"store amplitude", [](auto s) { return vq42xx_ArbStores(s, 1, "w", 1, kInf, 0, points.data()); }, -4},
        {"store offset", [](auto s) { return vq42xx_ArbStores(s, 1, "w", 1, 1, -kInf, points.data()); }, -5},
    };
    for (const auto &c : cases) EXPECT_EQ(c.call(s), c.code) << c.what;
    // One check for the whole table, made before the calls below, which are accepted and do write.
    EXPECT_THAT(fake.calls(), IsEmpty());

    // Reals a command does not send are not looked at.
    EXPECT_EQ(vq42xx_setModulation(s, 0, 0, kNaN, kNaN, kNaN, 99, 99), VI_SUCCESS) << "off sends none";
    // The NaNs stand for the first and third real, which ASK does not use, and the 99 for its
    // unused shape. The frequency 1e3 and the source 0 are sent and have to be valid.
    EXPECT_EQ(vq42xx_setModulation(s, 0, 3, kNaN, 1e3, kNaN, 99, 0), VI_SUCCESS) << "ASK sends freqA and src";
    // Source 9, a NaN period, edge 9 and 0 cycles are passed over, as a gated burst sends its
    // phase and polarity.
    EXPECT_EQ(vq42xx_setBurst(s, 0, 1, 0, 9, kNaN, 9, 0, 1), VI_SUCCESS) << "a gated burst sends no period";
    ASSERT_EQ(Connect(), 0);
    EXPECT_EQ(vq4210_setSweep(0, kNaN, 1, 1, 0, 0, 0, 0), VI_SUCCESS) << "the 19 functions send them";
}

TEST_F(SessionApi, AStoreNameTheBlockHeaderCannotCarryIsRefused) {
    const vq42xx_session s = Open();
    const std::vector<int> points(VQ4210_ARB_POINTS, 0);
    // A comma separates the fields of a command, a carriage return ends one, so the rest of that
    // name would be taken as a command of its own, and WAVEDATA marks where the block begins, in
    // lower case too. The name is the second argument, hence -2.
    for (const char *name : {"a,b", "x\rC1:OUTP ON\r", "WAVEDATA", "old wavedata"}) {
        EXPECT_EQ(vq42xx_ArbStores(s, 1, name, 1e3, 1, 0, points.data()), -2) << name;
    }
    EXPECT_THAT(fake.calls(), IsEmpty());
}

// The front ends ask the same check before they send anything.
TEST_F(SessionApi, TheStoreNameCheckIsTheOneTheUploadMakes) {
    const vq42xx_session s = Open();
    const std::vector<int> points(VQ4210_ARB_POINTS, 0);
    // Names of both kinds: separators, control characters and the marker in mixed case, then an
    // empty one, one letter short of the marker, a blank inside and bytes beyond ASCII. Which of
    // them pass is not stated here; the loop asks for agreement between the two calls.
    for (const char *name : {"a,b", "x\rC1:OUTP ON\r", "tab\there", "del\x7f", "WAVEDATA", "old WaveData", "",
                             "WAVEDAT", "ramp 1", "\xc3\xa9t\xc3\xa9"}) {
        const int checked = vq42xx_check_store_name(name);
        EXPECT_TRUE(checked == 0 || checked == -1) << name;
        // The upload's -2 stands for a refused name. Any other status, also a failure later on,
        // means that the name got through, and the check must then have returned 0.
        EXPECT_EQ(checked == 0, vq42xx_ArbStores(s, 1, name, 1e3, 1, 0, points.data()) != -2) << name;
    }
    EXPECT_EQ(vq42xx_check_store_name(nullptr), -1);
}

// Why a VISA library does not load: the loader's reason, cut to the buffer.
TEST(SessionBackendFailure, SaysWhyALibraryDoesNotLoad) {
    char text[512];
    // The status says whether the question could be answered, not whether the backend loads. A
    // missing library also returns success, and the text tells the two apart: empty where nothing
    // is wrong, the reason where loading fails.
    EXPECT_EQ(vq42xx_backend_failure(VQ4210_STANDIN_VISA, text, sizeof text), VQ42XX_SUCCESS);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(vq42xx_backend_failure("@sim", text, sizeof text), VQ42XX_SUCCESS);
    EXPECT_STREQ(text, "");

    // The loader's reason: on Linux it names the file, on Windows it does not.
    const std::string missing = "/nonexistent/visa-library.so";
    EXPECT_EQ(vq42xx_backend_failure(missing.c_str(), text, sizeof text), VQ42XX_SUCCESS);
    const std::string whole = text;
    // The text has to be longer than the 8-byte buffer below, or nothing would be cut there; hence
    // an ASSERT that ends the test.
    ASSERT_GT(whole.size(), 8u);
#if !defined(_WIN32)
    EXPECT_THAT(whole, ::testing::HasSubstr(missing));
#endif
    char cut[8];
    EXPECT_EQ(vq42xx_backend_failure(missing.c_str(), cut, sizeof cut), VQ42XX_SUCCESS_MAX_CNT);
    // Seven characters fit beside the terminator, and these must be the beginning of the full
    // reason.
    EXPECT_EQ(std::string(cut), whole.substr(0, sizeof cut - 1));

    // The codes count from the buffer, not from the backend: the buffer is -1 and its size -2.
    EXPECT_EQ(vq42xx_backend_failure(missing.c_str(), nullptr, sizeof text), -1);
    EXPECT_EQ(vq42xx_backend_failure(missing.c_str(), text, 0), -2);
}

// The names are written one to a line, and the count tells how many were found, not how many fit.
// A caller can thus see from a count of 2 beside one line that names are missing.
TEST_F(SessionApi, FindListsTheResourceNamesAsFitInTheBuffer) {
    fake.resources = {"USB0::1::2::A::INSTR", "USB0::1::2::BB::INSTR"};
    char buffer[64];
    int count = -1;
    EXPECT_EQ(vq42xx_find("@fake", buffer, sizeof buffer, &count), VI_SUCCESS);
    EXPECT_STREQ(buffer, "USB0::1::2::A::INSTR\nUSB0::1::2::BB::INSTR\n");
    EXPECT_EQ(count, 2);
    // The first name takes 20 characters, its line feed and the terminator, 22 bytes in all. With
    // the second it would be 44, so 30 bytes hold the first alone.
    EXPECT_EQ(vq42xx_find("@fake", buffer, 30, &count), VI_SUCCESS_MAX_CNT);
    EXPECT_STREQ(buffer, "USB0::1::2::A::INSTR\n") << "whole names only";
    EXPECT_EQ(count, 2);
    // One byte short of those 22, so even the first name is left out and the text is empty, while
    // the count stays 2.
    EXPECT_EQ(vq42xx_find("@fake", buffer, 21, &count), VI_SUCCESS_MAX_CNT);
    EXPECT_STREQ(buffer, "");

    // An empty list is a valid answer to a search, whereas vq42xx_open reports
    // VI_ERROR_RSRC_NFOUND for it. A backend that does not load stays an error here as well.
    fake.resources.clear();
    EXPECT_EQ(vq42xx_find("@fake", buffer, sizeof buffer, &count), VI_SUCCESS) << "none is no failure";
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(vq42xx_find("/nonexistent/libvisa.so", buffer, sizeof buffer, &count), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(vq42xx_find("@fake", nullptr, 1, &count), -1);
    EXPECT_EQ(vq42xx_find("@fake", buffer, 0, &count), -2);
    EXPECT_EQ(vq42xx_find("@fake", buffer, 1, nullptr), -3);
}

TEST_F(SessionApi, PassThroughSendsTextAsGivenAndReadsWholeReplies) {
    const vq42xx_session session = Open();
    EXPECT_EQ(vq42xx_write(session, "C1:OUTP ON\r"), VI_SUCCESS);
    char reply[8];
    std::size_t length = 99;
    // The length is given because the text holds a zero byte; without it the string would end
    // after AB.
    fake.QueueReply(std::string("AB\0CD\n", 6));
    EXPECT_EQ(vq42xx_query(session, "Q?\n", reply, sizeof reply, &length), VI_SUCCESS);
    EXPECT_EQ(std::string(reply, length), std::string("AB\0CD\n", 6));
    // The terminator follows the reply and is not counted in the length. With a zero byte inside,
    // the length is the one way to find the end.
    EXPECT_EQ(reply[length], '\0');
    // These are 17 bytes for a buffer of 8: seven are kept, with the terminator behind them, and
    // the status says that there was more.
    fake.QueueReply("0123456789ABCDEF\n");
    EXPECT_EQ(vq42xx_query(session, "LONG?\n", reply, sizeof reply, &length), VI_SUCCESS_MAX_CNT);
    EXPECT_STREQ(reply, "0123456");
    // If the rest of the long reply were left waiting, this query would return 789ABCD instead of
    // its own answer.
    fake.QueueReply("next\n");
    EXPECT_EQ(vq42xx_query(session, "Q?\n", reply, sizeof reply, &length), VI_SUCCESS);
    EXPECT_STREQ(reply, "next\n") << "the long reply's rest was read away";
    EXPECT_THAT(fake.Writes(), ElementsAre("C1:OUTP ON\r", "Q?\n", "LONG?\n", "Q?\n"));

    EXPECT_EQ(vq42xx_write(session, nullptr), -1);
    EXPECT_EQ(vq42xx_query(session, nullptr, reply, sizeof reply, &length), -1);
    EXPECT_EQ(vq42xx_query(session, "Q?", nullptr, sizeof reply, &length), -2);
    EXPECT_EQ(vq42xx_query(session, "Q?", reply, 0, &length), -3);
    EXPECT_EQ(vq42xx_query(session, "Q?", reply, sizeof reply, nullptr), -4);
    // Still the four texts sent above: the refused calls wrote nothing, also where just the place
    // for the reply was at fault.
    EXPECT_EQ(fake.Writes().size(), 4u);
}

// The trace callback. The first argument is the pointer given to vq42xx_set_trace, here the vector
// of lines, which has to live as long as the trace is set. The bytes are taken by their count and
// not up to a terminator. A query shows as "-> C1:OUTP?\r VI_SUCCESS".
void VQ42XX_CALL Record(void *seen, int direction, const char *bytes, size_t count, int status) {
    static_cast<std::vector<std::string> *>(seen)->push_back((direction == VQ42XX_TRACE_WRITE ? "-> " : "<- ") +
                                                             std::string(bytes, count) + " " +
                                                             vq42xx_status_name(status));
}

TEST_F(SessionApi, TheTraceSeesEveryTransferWithItsStatus) {
    const vq42xx_session session = Open();
    std::vector<std::string> seen;
    ASSERT_EQ(vq42xx_set_trace(session, Record, &seen), VI_SUCCESS);
    fake.QueueReply("C1:OUTP ON\n");
    char reply[64];
    std::size_t length = 0;
    vq42xx_query(session, "C1:OUTP?\r", reply, sizeof reply, &length);
    // A failed transfer is traced as well, with the bytes that were meant to go out and the error.
    fake.Answer("viWrite", VI_ERROR_IO);
    vq42xx_MainOut(session, 0, 0);
    // The command has 11 bytes, so with a write taking 4 it needs more than one. The trace has to
    // show the whole command once, with the final status.
    fake.LimitWrite(4);
    vq42xx_MainOut(session, 0, 1);
    // The vector is gone before TearDown closes the session, so the trace has to be removed within
    // the test. The call after this one must leave no line.
    ASSERT_EQ(vq42xx_set_trace(session, nullptr, nullptr), VI_SUCCESS);
    vq42xx_MainOut(session, 0, 1);
    EXPECT_THAT(seen, ElementsAre("-> C1:OUTP?\r VI_SUCCESS", "<- C1:OUTP ON\n VI_SUCCESS",
                                  "-> C1:OUTP OFF\r VI_ERROR_IO", "-> C1:OUTP ON\r VI_SUCCESS"))
        << "a block written in several writes is seen once, whole";
}

TEST_F(SessionApi, TheTimeOutIsTheSessionsOwn) {
    const vq42xx_session session = Open();
    EXPECT_EQ(vq42xx_set_timeout(session, 250), VI_SUCCESS);
    // The setting goes to the session's own instrument, id 500, and not to the resource manager,
    // with the value passed on unchanged.
    EXPECT_THAT(fake.CallTexts(), ElementsAre("viSetAttribute(500, 0x3FFF001A, 250)"));
}

// Constants that repeat a VISA status are named by the VISA name; the two that belong to this API
// keep their own. Argument codes have names from -1 to -8, and -9 and unlisted values come out as
// UNKNOWN. A status added to the header needs a row here to be covered.
TEST(SessionStatus, EveryStatusHasANameAndAText) {
    const struct {
        int status;
        const char *name;
    } cases[] = {
        {VQ42XX_SUCCESS, "VI_SUCCESS"},
        {VQ42XX_SUCCESS_TERM_CHAR, "VI_SUCCESS_TERM_CHAR"},
        {VQ42XX_SUCCESS_MAX_CNT, "VI_SUCCESS_MAX_CNT"},
        {VQ42XX_WARN_FIRST_MATCH_ONLY, "VQ42XX_WARN_FIRST_MATCH_ONLY"},
        {VQ42XX_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR"},
        {VQ42XX_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT"},
        {VQ42XX_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED"},
        {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR"},
        {VQ42XX_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND"},
        {VQ42XX_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME"},
        {VI_ERROR_INV_ACC_MODE, "VI_ERROR_INV_ACC_MODE"},
        {VQ42XX_ERROR_TMO, "VI_ERROR_TMO"},
        {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR"},
        {VI_ERROR_NSUP_ATTR_STATE, "VI_ERROR_NSUP_ATTR_STATE"},
        {VI_ERROR_ABORT, "VI_ERROR_ABORT"},
        {VQ42XX_ERROR_ALLOC, "VI_ERROR_ALLOC"},
        {VI_ERROR_INV_MASK, "VI_ERROR_INV_MASK"},
        {VQ42XX_ERROR_IO, "VI_ERROR_IO"},
        {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER"},
        {VQ42XX_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY"},
        {VQ42XX_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER"},
        {VQ42XX_ERROR_LIBRARY_NFOUND, "VI_ERROR_LIBRARY_NFOUND"},
        {VQ42XX_ERROR_CONN_LOST, "VI_ERROR_CONN_LOST"},
        {VQ42XX_ERROR_UNKNOWN_MODEL, "VQ42XX_ERROR_UNKNOWN_MODEL"},
        {-1, "ARGUMENT_1"},
        {-8, "ARGUMENT_8"},
        {-9, "UNKNOWN"},
        {0x3FFF0099, "UNKNOWN"},
    };
    for (const auto &c : cases) {
        EXPECT_STREQ(vq42xx_status_name(c.status), c.name) << c.status;
        // A text is required for unknown statuses too, so a caller can print it without checking
        // the status first.
        EXPECT_GT(std::string(vq42xx_status_text(c.status)).size(), 5u) << c.status;
    }
    // Each header constant has the value of its VISA name.
    EXPECT_EQ(VQ42XX_ERROR_TMO, VI_ERROR_TMO);
    EXPECT_EQ(VQ42XX_SUCCESS_MAX_CNT, VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(VQ42XX_ERROR_CONN_LOST, VI_ERROR_CONN_LOST);
    EXPECT_EQ(VQ42XX_ERROR_LIBRARY_NFOUND, VI_ERROR_LIBRARY_NFOUND);
    // The status is negative as an int, so it is cast to unsigned to compare it with the
    // hexadecimal form.
    EXPECT_EQ(static_cast<unsigned>(VQ42XX_ERROR_UNKNOWN_MODEL), 0xBFFC0901u);
    // Has to be changed together with the version the library reports.
    EXPECT_STREQ(vq42xx_version(), "1.1.0");
}

}  // namespace
}  // namespace vq::test
