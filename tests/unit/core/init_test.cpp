/*
 * Checks how a connection is opened, identified and closed, by comparing the ordered list of calls
 * that a fake VISA records. Opening goes from manager to search to session, sets the session up,
 * asks for the identity and takes the frequency ceiling from the model named in the reply. The
 * fake numbers managers from 100, find lists from 300 and sessions from 500, going up with each
 * one opened, so a handle in the expected text tells which opening it came from. Replies and
 * failures are queued before the init that uses them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "api/facade.h"
#include "driver_test.h"

namespace vq::test {
namespace {

using namespace visa;
using ::testing::ElementsAre;

class Init : public DriverTest {};

TEST_F(Init, RunsEveryStepInOrder) {
    fake.QueueReply("VQ Instruments,VQ4220,SN0001,1.0\n");
    EXPECT_EQ(vq4210_init(), 0);
    // The order is part of the expectation: attributes and buffer are set before the flushes, and
    // a lone line feed with a pause goes out before the identity query. The write lengths 1 and 6
    // match the two texts checked below.
    EXPECT_THAT(fake.CallTexts(),
                ElementsAre("viOpenDefaultRM()",                                            //
                            "viFindRsrc(100, USB?*INSTR{VI_ATTR_MANF_ID == 0xF4ED})",       //
                            "viOpen(100, USB0::0xF4ED::0xEE3A::SN0001::0::INSTR, 1, 0)",    //
                            "viSetAttribute(500, 0x3FFF0018, 10)",                          //
                            "viSetAttribute(500, 0x3FFF001A, 1000)",                        //
                            "viSetBuf(500, 3, 5000)",                                       //
                            "viSetAttribute(500, 0x3FFF002D, 1)",                           //
                            "viSetAttribute(500, 0x3FFF002A, 1)",                           //
                            "viSetAttribute(500, 0x3FFF0036, 0)",                           //
                            "viFlush(500, 2)",                                              //
                            "viFlush(500, 1)",                                              //
                            "viWrite(500, 1)",                                              //
                            "Delay(0.1)",                                                   //
                            "viWrite(500, 6)",                                              //
                            "viRead(500, 100)",                                             //
                            "Delay(0.2)"));
    EXPECT_THAT(fake.Writes(), ElementsAre("\n", "*IDN?\n"));
    EXPECT_EQ(Ceiling(), 50e6);
}

TEST_F(Init, IdentifiesTheModelFromTheReply) {
    // The model word is found anywhere in the reply and in either case. When both models are
    // named, VQ4220 wins even though it stands second, giving 50e6. An empty reply fails like an
    // unknown maker.
    const struct {
        const char *reply;
        int result;
        double ceiling;
    } cases[] = {
        {"VQ Instruments,VQ4220,SN0001,1.0\n", 0, 50e6},
        {"VQ Instruments,VQ4210,SN0001,1.0\n", 0, 25e6},
        {"vq instruments,vq4210,sn0001,1.0\n", 0, 25e6},
        {"VQ,VQ4210-VQ4220 combo,1,2\n", 0, 50e6},
        {"XVQ4210X", 0, 25e6},
        {"Other Maker,WG1000,SN1,1.0\n", -1, 0.0},
        {"", -1, 0.0},
    };
    for (const auto &c : cases) {
        // Closing keeps the ceiling, so without this reset the failing rows would see the value of
        // the row before instead of 0.
        DefaultConnection().Reset();
        fake.QueueReply(c.reply);
        EXPECT_EQ(vq4210_init(), c.result) << c.reply;
        EXPECT_EQ(Ceiling(), c.ceiling) << c.reply;
        vq4210_close();
    }
}

TEST_F(Init, AReplyNamingNoModelClosesBothSessionsAndKeepsTheCeiling) {
    // Leaves a ceiling of 25e6 behind, so that the failed init below has something to preserve.
    ASSERT_EQ(Connect("VQ,VQ4210,1,1\n"), 0);
    vq4210_close();
    fake.QueueReply("Other Maker,WG1000,SN1,1.0\n");
    EXPECT_EQ(vq4210_init(), -1);
    const std::vector<std::string> calls = fake.CallTexts();
    // The handles end in 1 because this is the second opening; the first set was closed above.
    EXPECT_THAT(std::vector(calls.end() - 3, calls.end()),
                ElementsAre("viClose(501)", "viClose(301)", "viClose(101)"))
        << "the session, then the manager, which takes the find list with it";
    EXPECT_EQ(vq4210_MainOut(0, 1), VI_ERROR_INV_OBJECT) << "later commands meet no session";
    EXPECT_EQ(Ceiling(), 25e6);
}

TEST_F(Init, ASilentInstrumentFailsAfterTheRead) {
    // Nothing queued: the read times out with the reply buffer still zero.
    EXPECT_EQ(vq4210_init(), -1);
    // The closes follow the read directly, without the 0.2 second delay that ends a successful
    // init.
    const std::vector<std::string> calls = fake.CallTexts();
    EXPECT_THAT(std::vector(calls.end() - 4, calls.end()),
                ElementsAre("viRead(500, 100)", "viClose(500)", "viClose(300)", "viClose(100)"));
}

TEST_F(Init, FailedSearchOrOpenClosesTheManagerAndWithItAllItOpened) {
    // The handles show what each failed row had opened. The failed search used manager 100 but
    // produced no list, so the third row closes list 300 with manager 101, and the fourth closes
    // list 301 with manager 102.
    const struct {
        const char *op;
        ViStatus status;
        std::vector<std::string> tail;
    } cases[] = {
        // A manager that did not open ends it at once: there is nothing to search on.
        {"viOpenDefaultRM", VI_ERROR_SYSTEM_ERROR, {"viOpenDefaultRM()"}},
        {"viFindRsrc", VI_ERROR_RSRC_NFOUND, {"viFindRsrc(100, USB?*INSTR{VI_ATTR_MANF_ID == 0xF4ED})", "viClose(100)"}},
        {"viOpen", VI_ERROR_RSRC_LOCKED, {"viClose(300)", "viClose(101)"}},
        // Any status but 0 fails, a completion code too; the session it opened closes with the manager.
        {"viOpen", VI_SUCCESS_MAX_CNT, {"viClose(500)", "viClose(301)", "viClose(102)"}},
    };
    for (const auto &c : cases) {
        fake.ClearCalls();
        fake.Answer(c.op, c.status);
        EXPECT_EQ(vq4210_init(), -1) << c.op;
        const std::vector<std::string> calls = fake.CallTexts();
        // Guards the subtraction below, which would step before the start of the list if fewer
        // calls were made.
        ASSERT_GE(calls.size(), c.tail.size()) << c.op;
        EXPECT_EQ(std::vector(calls.end() - c.tail.size(), calls.end()), c.tail) << c.op;
        EXPECT_EQ(vq4210_MainOut(0, 1), VI_ERROR_INV_OBJECT) << "later commands meet no session";
        // No row got as far as identifying a model, so the ceiling is still at its initial 0.
        EXPECT_EQ(Ceiling(), 0.0);
    }
}

TEST_F(Init, AFullReplyWithoutAZeroIsSearchedWithinItsHundredBytes) {
    std::string reply(100, 'x');
    // 94 + 6 = 100, so the word ends on the buffer's last byte with no room for a zero. Had the
    // text beyond been searched, VQ4220 would have won and the ceiling been 50e6.
    reply.replace(94, 6, "VQ4210");
    fake.QueueReply(reply + "VQ4220 beyond the buffer");
    EXPECT_EQ(vq4210_init(), 0);
    EXPECT_EQ(Ceiling(), 25e6);
    vq4210_close();

    std::string cut(100, 'x');
    // Only the first four letters fit, at 96 to 99; the rest of the word arrives beyond the
    // hundred bytes.
    cut.replace(96, 4, "VQ42");
    fake.QueueReply(cut + "20");
    EXPECT_EQ(vq4210_init(), -1) << "a model word cut by the buffer's end does not count";
}

TEST_F(Init, InitCloseInitOpensFreshSessions) {
    ASSERT_EQ(Connect(), 0);
    vq4210_close();
    fake.ClearCalls();
    fake.QueueReply("VQ,VQ4210,1,1\n");
    EXPECT_EQ(vq4210_init(), 0);
    // Call 2 is the open, after the manager and the search. It must use the new manager 101, not
    // the closed 100.
    EXPECT_EQ(fake.CallTexts().at(2), "viOpen(101, USB0::0xF4ED::0xEE3A::SN0001::0::INSTR, 1, 0)");
    EXPECT_EQ(Ceiling(), 25e6);
}

TEST_F(Init, ASecondInitWhileConnectedClosesTheEarlierSessionsFirst) {
    ASSERT_EQ(Connect(), 0);
    fake.QueueReply("VQ,VQ4220,1,1\n");
    EXPECT_EQ(vq4210_init(), 0);
    const std::vector<std::string> calls = fake.CallTexts();
    // The old session, list and manager are all closed before the new manager opens; otherwise
    // their handles would be lost when the new ones are stored.
    EXPECT_THAT(std::vector(calls.begin(), calls.begin() + 4),
                ElementsAre("viClose(500)", "viClose(300)", "viClose(100)", "viOpenDefaultRM()"));
}

TEST_F(Init, CloseAlwaysReturnsZero) {
    EXPECT_EQ(vq4210_close(), 0) << "before any init";
    ASSERT_EQ(Connect(), 0);
    // Two of the closes report an error, which must neither reach the caller nor keep the
    // connection open.
    fake.Answer("viClose", VI_ERROR_IO);
    fake.Answer("viClose", VI_ERROR_IO);
    EXPECT_EQ(vq4210_close(), 0);
    EXPECT_EQ(vq4210_close(), 0) << "a second time";
    // The phase is the second argument and out of range, so -2 is expected, not a status left over
    // from the failed closes.
    EXPECT_EQ(vq4210_MainPhase(0, 400.0), -2) << "the next function's result is its own";
}

TEST_F(Init, AfterCloseCommandsMeetNoSessionAndTheCeilingStays) {
    ASSERT_EQ(Connect("VQ,VQ4210,1,1\n"), 0);
    vq4210_close();
    // Closing ends the session but not the knowledge of the model: the ceiling stays, while
    // commands are refused for want of a session.
    EXPECT_EQ(Ceiling(), 25e6);
    EXPECT_EQ(vq4210_MainOut(0, 1), VI_ERROR_INV_OBJECT);
}

}  // namespace
}  // namespace vq::test
