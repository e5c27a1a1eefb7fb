#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#define STANDIN_CALL __stdcall
#else
#include <dlfcn.h>
#define STANDIN_CALL
#endif

#include "api/facade.h"
#include "driver_test.h"
#include "platform/timing.h"
#include "visa/visa.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

using TakeWritten = unsigned(STANDIN_CALL *)(char *, unsigned);
using FindCountGiven = int(STANDIN_CALL *)();

// Calls the function `name` of type Function with `arguments` of the stand-in
// `path`, reached through the library that the system backend loaded;
// `otherwise` when that library is not loaded.
template <typename Function, typename Result, typename... Arguments>
Result CallStandIn(const char *path, const char *name, Result otherwise, Arguments... arguments) {
#if defined(_WIN32)
    HMODULE library = GetModuleHandleA(path);
    auto function = reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(library, name)));
#else
    void *library = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    auto function = reinterpret_cast<Function>(library != nullptr ? dlsym(library, name) : nullptr);
#endif
    const Result result = function != nullptr ? function(arguments...) : otherwise;
#if !defined(_WIN32)
    if (library != nullptr) dlclose(library);
#endif
    return result;
}

// The stand-in's own record of what was written to it.
std::string TakeWrittenFromStandIn(const char *path = VQ4210_STANDIN_VISA) {
    char bytes[256];
    const unsigned n =
        CallStandIn<TakeWritten>(path, "standin_take_written", 0u, bytes, static_cast<unsigned>(sizeof bytes));
    return n > 0 ? std::string(bytes, n) : "<nothing written, or the stand-in not loaded>";
}

class SystemBackend : public ::testing::Test {
protected:
    void SetUp() override {
        DefaultConnection().Reset();
        timing::SetDelayHandler([](double) {});
        SetEnvironment("VQ4210_VISA", VQ4210_STANDIN_VISA);
    }
    void TearDown() override {
        vq4210_close();
        timing::SetDelayHandler(nullptr);
        SetEnvironment("VQ4210_VISA", nullptr);
        SetEnvironment("STANDIN_IDN", nullptr);
        SetEnvironment("STANDIN_MATCHES", nullptr);
    }
};

TEST_F(SystemBackend, InitRunsThroughTheLibraryThatTheSettingNames) {
    const struct {
        const char *idn;
        double ceiling;
    } models[] = {{"Stand-in,VQ4210,0,0\n", 25e6}, {"Stand-in,VQ4220,0,0\n", 50e6}};
    for (const auto &model : models) {
        SetEnvironment("STANDIN_IDN", model.idn);
        EXPECT_EQ(vq4210_init(), 0) << model.idn;
        EXPECT_EQ(TakeWrittenFromStandIn(), "\n*IDN?\n") << "the stand-in's own viWrite was called";
        EXPECT_EQ(Ceiling(), model.ceiling);
        vq4210_close();
    }
}

// The driver asks for no count of matches; the library sees a null pointer,
// and a caller that asks gets the library's count.
TEST_F(SystemBackend, TheFindCountArgumentReachesTheLibraryAsGiven) {
    ASSERT_EQ(vq4210_init(), 0);
    EXPECT_EQ(CallStandIn<FindCountGiven>(VQ4210_STANDIN_VISA, "standin_find_count_given", -2), 0);
    visa::ViSession rm = visa::VI_NULL;
    ASSERT_EQ(visa::viOpenDefaultRM(&rm), visa::VI_SUCCESS);
    visa::ViFindList list = visa::VI_NULL;
    visa::ViUInt32 count = 0;
    char desc[visa::VI_FIND_BUFLEN];
    EXPECT_EQ(visa::viFindRsrc(rm, "USB?*INSTR", &list, &count, desc), visa::VI_SUCCESS);
    EXPECT_EQ(CallStandIn<FindCountGiven>(VQ4210_STANDIN_VISA, "standin_find_count_given", -2), 1);
    EXPECT_EQ(count, 1u);
    visa::viClose(rm);
}

// A library with the nine operations the driver uses but no viFindNext
// serves: the 19 functions run on it, and a search lists its first match,
// saying whether the library counted more (or did not count at all).
TEST_F(SystemBackend, ALibraryWithoutFindNextServesAndListsItsFirstMatch) {
    SetEnvironment("VQ4210_VISA", VQ4210_STANDIN_VISA_WITHOUT_FIND_NEXT);
    EXPECT_EQ(visa::DescribeLibraryFailure(VQ4210_STANDIN_VISA_WITHOUT_FIND_NEXT), "");
    ASSERT_EQ(vq4210_init(), 0);
    EXPECT_EQ(vq4210_MainOut(0, 1), 0);
    EXPECT_EQ(TakeWrittenFromStandIn(VQ4210_STANDIN_VISA_WITHOUT_FIND_NEXT), "\n*IDN?\nC1:OUTP ON\r");
    vq4210_close();

    const struct {
        const char *library;
        const char *matches;  // what the search counts
        int status;
        int count;
    } cases[] = {
        {VQ4210_STANDIN_VISA, "", VQ42XX_SUCCESS, 1},
        {VQ4210_STANDIN_VISA_WITHOUT_FIND_NEXT, "", VQ42XX_SUCCESS, 1},
        {VQ4210_STANDIN_VISA_WITHOUT_FIND_NEXT, "3", VQ42XX_WARN_FIRST_MATCH_ONLY, 3},
        {VQ4210_STANDIN_VISA_WITHOUT_FIND_NEXT, "0", VQ42XX_WARN_FIRST_MATCH_ONLY, 1},
    };
    for (const auto &c : cases) {
        SetEnvironment("STANDIN_MATCHES", c.matches);
        char names[256];
        int count = -1;
        EXPECT_EQ(vq42xx_find(c.library, names, sizeof names, &count), c.status) << c.library << " " << c.matches;
        EXPECT_STREQ(names, "USB0::0xF4ED::0xEE3A::STANDIN::INSTR\n") << c.library << " " << c.matches;
        EXPECT_EQ(count, c.count) << c.library << " " << c.matches;
    }
}

TEST_F(SystemBackend, WithoutALibraryInitFails) {
    SetEnvironment("VQ4210_VISA", "/nonexistent/libvisa.so");
    EXPECT_EQ(vq4210_init(), -1);
    EXPECT_EQ(Ceiling(), 0.0);
    EXPECT_EQ(vq4210_MainOut(0, 1), visa::VI_ERROR_LIBRARY_NFOUND) << "every operation reports the missing library";
}

}  // namespace
}  // namespace vq::test
