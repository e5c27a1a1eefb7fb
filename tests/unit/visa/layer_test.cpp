/*
 * Checks the layer behind the VISA functions against a fake backend that records its calls and
 * gives prepared answers. A test opens a manager, mostly through the fixture, gets find lists and
 * sessions from it, and then compares the returned status, the outputs and often the calls that
 * reached the fake. The numbers 100, 300 and 500 in the recorded calls are the handles by which
 * the backend knows the manager, the find list and the session.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "driver_test.h"
#include "visa/visa.h"

namespace vq::test {
namespace {

using namespace visa;
using ::testing::ElementsAre;

class VisaLayer : public DriverTest {
protected:
    // Every manager a test opened is closed after it, so that no handle
    // outlives its test when the whole suite runs in one process.
    void TearDown() override {
        // A test may have closed its manager already; closing it again only yields an error
        // status, which is ignored here.
        for (const ViSession rm : managers_) viClose(rm);
        DriverTest::TearDown();
    }

    ViSession OpenManager() {
        ViSession rm = VI_NULL;
        // An ASSERT would not compile in a function that returns a value, so a failed open is
        // reported and the test goes on.
        EXPECT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        managers_.push_back(rm);
        return rm;
    }

    // Opens the first match, which viFindRsrc itself writes to desc. The find list stays open and
    // goes to the caller, so closing the manager later has both a list and a session to close.
    ViSession OpenSession(ViSession rm, ViFindList *list) {
        char desc[VI_FIND_BUFLEN];
        EXPECT_EQ(viFindRsrc(rm, "USB?*INSTR", list, nullptr, desc), VI_SUCCESS);
        ViSession session = VI_NULL;
        EXPECT_EQ(viOpen(rm, desc, VI_EXCLUSIVE_LOCK, 0, &session), VI_SUCCESS);
        return session;
    }

private:
    std::vector<ViSession> managers_;
};

TEST_F(VisaLayer, RoutesOperationsToTheBackendObject) {
    const ViSession rm = OpenManager();
    ViFindList list = VI_NULL;
    const ViSession session = OpenSession(rm, &list);
    ViUInt32 written = 0;
    // The length is passed as 4 because the zero byte would end a C string after AB.
    EXPECT_EQ(viWrite(session, reinterpret_cast<const unsigned char *>("AB\0C"), 4, &written), VI_SUCCESS);
    EXPECT_EQ(written, 4u);
    EXPECT_THAT(fake.CallTexts(),
                ElementsAre("viOpenDefaultRM()", "viFindRsrc(100, USB?*INSTR)",
                            "viOpen(100, USB0::0xF4ED::0xEE3A::SN0001::0::INSTR, 1, 0)", "viWrite(500, 4)"));
    EXPECT_EQ(fake.Writes().at(0), std::string("AB\0C", 4)) << "zero bytes go out unaltered";
    EXPECT_NE(session, rm);
    EXPECT_NE(list, session);
}

TEST_F(VisaLayer, AFindListHandsOutEveryMatchInTurn) {
    fake.resources = {"USB0::1::2::A::INSTR", "USB0::1::2::B::INSTR"};
    const ViSession rm = OpenManager();
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm, "?*", &list, &count, desc), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(desc, "USB0::1::2::A::INSTR");
    // viFindRsrc already delivered the first match, so two matches take a single viFindNext, and
    // the one after it finds nothing.
    EXPECT_EQ(viFindNext(list, desc), VI_SUCCESS);
    EXPECT_STREQ(desc, "USB0::1::2::B::INSTR");
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(viFindNext(rm, desc), VI_ERROR_NSUP_OPER) << "a manager is no find list";
    viClose(list);
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_INV_OBJECT);
}

TEST_F(VisaLayer, ClosingAManagerClosesWhatWasOpenedThroughIt) {
    const ViSession rm = OpenManager();
    ViFindList list = VI_NULL;
    const ViSession session = OpenSession(rm, &list);
    const ViSession other_rm = OpenManager();
    // Forgets the opening calls, so that the three calls counted below are the closes alone.
    fake.ClearCalls();

    EXPECT_EQ(viClose(rm), VI_SUCCESS);
    std::vector<std::string> closes = fake.CallTexts();
    ASSERT_EQ(closes.size(), 3u);
    EXPECT_EQ(closes.back(), "viClose(100)") << "the manager closes last";
    // The list and the session may close in either order, but both before the manager they were
    // opened through.
    EXPECT_THAT(std::vector(closes.begin(), closes.end() - 1),
                ::testing::UnorderedElementsAre("viClose(300)", "viClose(500)"));

    unsigned char byte = 0;
    EXPECT_EQ(viWrite(session, &byte, 1, nullptr), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(list), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(rm), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(other_rm), VI_SUCCESS) << "another manager stays open";
}

TEST_F(VisaLayer, UnknownAndClosedHandlesAreInvalidObjects) {
    unsigned char buffer[4];
    // Starts at a value other than zero, so that the check below shows the failed read clearing
    // it.
    ViUInt32 count = 99;
    EXPECT_EQ(viRead(VI_NULL, buffer, sizeof buffer, &count), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(viSetAttribute(12345, VI_ATTR_TMO_VALUE, 1), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(VI_NULL), VI_ERROR_INV_OBJECT);

    const ViSession rm = OpenManager();
    ASSERT_EQ(viClose(rm), VI_SUCCESS);
    EXPECT_EQ(viFindRsrc(rm, "?*", &count, nullptr, reinterpret_cast<char *>(buffer)), VI_ERROR_INV_OBJECT);
    // A stale handle therefore cannot reach an object opened later.
    EXPECT_NE(OpenManager(), rm) << "handles are never reused";
    EXPECT_TRUE(fake.CallTexts().back() == "viOpenDefaultRM()");
}

TEST_F(VisaLayer, SessionOperationsOnAManagerAreUnsupported) {
    const ViSession rm = OpenManager();
    unsigned char byte = 0;
    EXPECT_EQ(viWrite(rm, &byte, 1, nullptr), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viFlush(rm, VI_READ_BUF), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viOpen(rm, "x", 0, 0, nullptr), VI_ERROR_INV_PARAMETER);
}

TEST_F(VisaLayer, FailuresOfTheBackendPassThroughAndOpenNothing) {
    const ViSession rm = OpenManager();
    fake.Answer("viFindRsrc", VI_ERROR_RSRC_NFOUND);
    // The start values other than zero prove that a failed call overwrites its outputs instead of
    // leaving them.
    ViFindList list = 77;
    ViUInt32 count = 77;
    char desc[VI_FIND_BUFLEN];
    EXPECT_EQ(viFindRsrc(rm, "USB?*", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(list, VI_NULL);
    EXPECT_EQ(count, 0u);
    fake.Answer("viOpen", VI_ERROR_RSRC_LOCKED);
    ViSession session = 77;
    EXPECT_EQ(viOpen(rm, "USB0::1::2::3::INSTR", VI_EXCLUSIVE_LOCK, 0, &session), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(session, VI_NULL);
    fake.ClearCalls();
    viClose(rm);
    EXPECT_THAT(fake.CallTexts(), ElementsAre("viClose(100)")) << "nothing else was opened";
}

TEST_F(VisaLayer, ReadsPassTheirCountAndCompletionCode) {
    const ViSession rm = OpenManager();
    ViFindList list = VI_NULL;
    const ViSession session = OpenSession(rm, &list);
    // Ten bytes through a buffer of four arrive as 4, 4 and 2. VI_SUCCESS_MAX_CNT says that the
    // buffer filled up with more to come, VI_SUCCESS ends the reply, and a further read times out.
    fake.QueueReply("0123456789", VI_SUCCESS, FakeVisa::Arrival::Already);
    unsigned char buffer[4];
    ViUInt32 count = 0;
    EXPECT_EQ(viRead(session, buffer, sizeof buffer, &count), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(viRead(session, buffer, sizeof buffer, nullptr), VI_SUCCESS_MAX_CNT) << "the rest stays";
    EXPECT_EQ(viRead(session, buffer, sizeof buffer, &count), VI_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(viRead(session, buffer, sizeof buffer, nullptr), VI_ERROR_TMO);
}

TEST_F(VisaLayer, BackendChoiceFollowsTheSetting) {
    const struct {
        const char *setting;
        ViStatus status;
    } cases[] = {
        {"@fake", VI_SUCCESS},
        {"@fake:option", VI_SUCCESS},
        {"@nosuchbackend", VI_ERROR_LIBRARY_NFOUND},
        {"/nonexistent/libvisa.so", VI_ERROR_LIBRARY_NFOUND},
    };
    for (const auto &c : cases) {
        SetEnvironment("VQ4210_VISA", c.setting);
        ViSession rm = 77;
        EXPECT_EQ(viOpenDefaultRM(&rm), c.status) << c.setting;
        EXPECT_EQ(rm == VI_NULL, c.status != VI_SUCCESS) << c.setting;
        // Closed here, before the next case changes the setting, since this manager is not in the
        // fixture's list.
        if (rm != VI_NULL) viClose(rm);
    }
}

TEST_F(VisaLayer, WithoutALibraryEveryOperationReportsIt) {
    SetEnvironment("VQ4210_VISA", "/nonexistent/libvisa.so");
    ViSession rm = VI_NULL;
    // After this failed open, calls report the absent library and not an invalid object, whatever
    // the handle.
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_ERROR_LIBRARY_NFOUND);
    ViFindList list = VI_NULL;
    char desc[VI_FIND_BUFLEN];
    EXPECT_EQ(viFindRsrc(rm, "USB?*INSTR", &list, nullptr, desc), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(viWrite(rm, reinterpret_cast<const unsigned char *>("x"), 1, nullptr), VI_ERROR_LIBRARY_NFOUND);
    EXPECT_EQ(viClose(rm), VI_ERROR_LIBRARY_NFOUND);

    // The setting is read anew at the next open, after which an unknown handle is an invalid
    // object again.
    SetEnvironment("VQ4210_VISA", "@fake");
    rm = OpenManager();
    EXPECT_EQ(viClose(rm + 1000), VI_ERROR_INV_OBJECT) << "a library was found again";
    viClose(rm);
}

}  // namespace
}  // namespace vq::test
