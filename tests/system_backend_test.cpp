/*
 * These tests run the driver through a real shared library, loaded from the path in VQ4210_VISA,
 * instead of through an in-process fake. The fixture sets that path and swallows the pauses; a
 * test picks the model with STANDIN_IDN, runs vq4210_init, and compares the frequency ceiling and
 * the bytes that the library itself recorded.
 */
#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#include <windows.h>
#define STANDIN_CALL __stdcall
#else
#include <dlfcn.h>
#define STANDIN_CALL
#endif

#include "core/driver.h"
#include "fake_visa.h"
#include "platform/timing.h"

namespace vq::test {
namespace {

using TakeWritten = unsigned(STANDIN_CALL *)(char *, unsigned);

// The stand-in's own record of what was written to it, reached through the
// library that the system backend loaded.
std::string TakeWrittenFromStandIn() {
#if defined(_WIN32)
    HMODULE library = GetModuleHandleA(VQ4210_STANDIN_VISA);
    auto take = reinterpret_cast<TakeWritten>(reinterpret_cast<void *>(GetProcAddress(library, "standin_take_written")));
#else
    // RTLD_NOLOAD yields a handle only if the library is already loaded, so this reaches the
    // driver's own instance and its data. It still adds a reference, which dlclose gives back
    // below.
    void *library = dlopen(VQ4210_STANDIN_VISA, RTLD_NOW | RTLD_NOLOAD);
    auto take = reinterpret_cast<TakeWritten>(library != nullptr ? dlsym(library, "standin_take_written") : nullptr);
#endif
    if (take == nullptr) return "<stand-in not loaded>";
    char bytes[256];
    const unsigned n = take(bytes, sizeof bytes);
#if !defined(_WIN32)
    dlclose(library);
#endif
    return std::string(bytes, n);
}

class SystemBackend : public ::testing::Test {
protected:
    void SetUp() override {
        // A global that outlives a test; the failing init below expects to find it still at 0.
        core::maxFrequency = 0.0;
        timing::SetDelayHandler([](double) {});
        SetEnvironment("VQ4210_VISA", VQ4210_STANDIN_VISA);
    }
    void TearDown() override {
        vq4210_close();
        timing::SetDelayHandler(nullptr);
        SetEnvironment("VQ4210_VISA", nullptr);
        SetEnvironment("STANDIN_IDN", nullptr);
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
        EXPECT_EQ(core::maxFrequency, model.ceiling);
        EXPECT_EQ(TakeWrittenFromStandIn(), "\n*IDN?\n") << "the stand-in's own viWrite was called";
        vq4210_close();
    }
}

TEST_F(SystemBackend, WithoutALibraryInitFails) {
    SetEnvironment("VQ4210_VISA", "/nonexistent/libvisa.so");
    EXPECT_EQ(vq4210_init(), -1);
    EXPECT_EQ(core::maxFrequency, 0.0);
    EXPECT_EQ(core::SendChecked({core::Channel(0)}, "C%i:OUTP %s\r", {1, "ON"}), visa::VI_ERROR_LIBRARY_NFOUND)
        << "every operation reports the missing library";
}

}  // namespace
}  // namespace vq::test
