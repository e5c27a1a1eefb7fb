// vq42xx.dll as a host application meets it: loaded at run time, every
// function found by its undecorated name and called through a pointer of the
// header's type and calling convention, with the stand-in visa32.dll behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "standin_record.h"
#include "vq42xx.h"

namespace {

using vq::test::TakeWritten;

// The list is expanded twice, for the fields of Api and for the lookup. A function left out here
// is neither searched for nor callable through Api.
#define VQ42XX_FUNCTIONS(X)                                                                                      \
    X(vq42xx_status_text) X(vq42xx_status_name) X(vq42xx_version) X(vq42xx_find) X(vq42xx_open) X(vq42xx_close) \
    X(vq42xx_identity) X(vq42xx_set_timeout) X(vq42xx_write) X(vq42xx_query) X(vq42xx_set_trace)                \
    X(vq42xx_ConfigMain) X(vq42xx_MainFreq) X(vq42xx_MainAmplitude) X(vq42xx_MainOffset) X(vq42xx_MainSym)      \
    X(vq42xx_MainPhase) X(vq42xx_ArbSelect) X(vq42xx_setModulation) X(vq42xx_setSweep) X(vq42xx_setBurst)       \
    X(vq42xx_MainOut) X(vq42xx_trigSweep) X(vq42xx_trigBurst) X(vq42xx_ArbStores) X(vq42xx_ArbRecall)           \
    X(vq42xx_Setup) X(vq42xx_SendSetup) X(vq42xx_set_delay) X(vq42xx_modulation_off) X(vq42xx_sweep_off)        \
    X(vq42xx_burst_off) X(vq42xx_play) X(vq42xx_wave_settings) X(vq42xx_read_channel) X(vq42xx_recall)          \
    X(vq42xx_modes) X(vq42xx_code_count) X(vq42xx_code_name) X(vq42xx_code_of) X(vq42xx_range) X(vq42xx_check)  \
    X(vq42xx_refusal_text) X(vq42xx_volts_scale) X(vq42xx_volts_to_codes) X(vq42xx_codes_to_volts)              \
    X(vq42xx_record) X(vq42xx_replay_divergence)

struct Api {
// The field takes its type from the header, so a changed signature there makes the calls below
// fail to compile instead of passing wrong arguments at run time.
#define VQ42XX_POINTER(name) decltype(&::name) name = nullptr;
    VQ42XX_FUNCTIONS(VQ42XX_POINTER)
#undef VQ42XX_POINTER
};

TEST(SessionDll, EveryFunctionIsFoundAndCalledThroughItsPointer) {
    const HMODULE dll = LoadLibraryA("vq42xx.dll");
    ASSERT_NE(dll, nullptr);
    Api api;
// The assertion is part of the macro, so the test ends at the first missing name, before a null
// pointer could be called.
#define VQ42XX_FIND(name)                                                                        \
    api.name = reinterpret_cast<decltype(api.name)>(reinterpret_cast<void *>(GetProcAddress(dll, #name))); \
    ASSERT_NE(api.name, nullptr) << #name;
    VQ42XX_FUNCTIONS(VQ42XX_FIND)
#undef VQ42XX_FIND
    EXPECT_STREQ(api.vq42xx_version(), "1.1.0");
    EXPECT_STREQ(api.vq42xx_status_name(VQ42XX_ERROR_TMO), "VI_ERROR_TMO");

    vq42xx_session session = 0;
    EXPECT_EQ(api.vq42xx_open(nullptr, nullptr, &session), VQ42XX_ERROR_LIBRARY_NFOUND) << "no VISA installed";
    ASSERT_TRUE(SetDllDirectoryA(VQ4210_STANDIN_DIR));
    ASSERT_EQ(api.vq42xx_open(nullptr, nullptr, &session), VQ42XX_SUCCESS) << "found the stand-in as visa32.dll";
    // The keyword struct is needed because the header also has a function named vq42xx_identity,
    // which hides the type's plain name.
    struct vq42xx_identity identity {};
    ASSERT_EQ(api.vq42xx_identity(session, &identity), VQ42XX_SUCCESS);
    EXPECT_STREQ(identity.model, "VQ4210");
    // Drops the bytes written while opening and identifying, so the comparison below starts with
    // MainFreq.
    TakeWritten();
    EXPECT_EQ(api.vq42xx_MainFreq(session, 1, 1000.0), VQ42XX_SUCCESS);
    EXPECT_EQ(api.vq42xx_setSweep(session, 0, 100.0, 1000.0, 2.0, 2, 0, 1, 0), VQ42XX_SUCCESS);
    EXPECT_EQ(api.vq42xx_SendSetup(session, 1, 1, 1000.0, 2.0, 0.5, 90.0, 50.0, 1), VQ42XX_SUCCESS);
    // One comparison covers three calls, so it also checks their order and the closing \r of each
    // command. SendSetup accounts for the last two commands. Channel 0 appears as C1 and channel 1
    // as C2.
    EXPECT_EQ(TakeWritten(),
              "C2:BSWV FRQ,1000.000000\r"
              "C1:SWWV STATE,ON,TIME,2.000000,STOP,1000.000000,START,100.000000,TRSR,MAN,TRMD,OFF,SWMD,LOG,DIR,UP\r"
              "C2:BSWV WVTP,SQUARE,FRQ,1000.000000,AMP,2.000000,OFST,0.500000,PHSE,90.000000,DUTY,50.000000\r"
              "C2:OUTP ON\r");
    // 1.0 / 0.0 is infinity. The code -5 counts the arguments after the session handle, where the
    // infinite value is the fifth.
    EXPECT_EQ(api.vq42xx_setBurst(session, 0, 0, 0.0, 0, 1.0 / 0.0, 1, 3, 0), -5);
    EXPECT_EQ(api.vq42xx_close(session), VQ42XX_SUCCESS);
    // A handle that has been closed must be refused as an invalid object, not closed a second
    // time.
    EXPECT_EQ(api.vq42xx_close(session), VQ42XX_ERROR_INV_OBJECT);
    // The search directory belongs to the process, so it is put back for whatever runs next.
    SetDllDirectoryA(nullptr);
}

}  // namespace
