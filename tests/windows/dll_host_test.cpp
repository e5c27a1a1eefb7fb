// vq4210-4220.dll as a host application meets it: loaded at run time, its
// functions found by their undecorated names and called through __stdcall
// pointers, first where no VISA library is installed, then with the stand-in
// visa32.dll, which records what the driver writes.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "standin_record.h"
#include "vq4210-4220.h"

namespace {

using vq::test::TakeWritten;

// The cast reinterprets the unsigned status word as the negative int that the driver returns:
// 0xBFFF009E becomes -1073807202.
constexpr int kLibraryNotFound = static_cast<int>(0xBFFF009Eu);  // VI_ERROR_LIBRARY_NFOUND
// An argument code is the negated position of the refused argument. The functions with the longest
// lists take eight arguments, so -8 is the lowest such code, and a VISA error lies far below it.
constexpr int kLastArgumentCode = -8;
// The status of a read that the stand-in does not answer: one of VISA's errors.
constexpr int kAnyVisaError = 1;

// One list drives the pointer fields, the lookup and the null check, so a function added here gets
// all three. Its calls still have to be added by hand to the table of cases.
#define VQ4210_FUNCTIONS(X)                                                                                    \
    X(vq4210_init) X(vq4210_ConfigMain) X(vq4210_MainFreq) X(vq4210_MainAmplitude) X(vq4210_MainOffset)        \
    X(vq4210_MainSym) X(vq4210_MainPhase) X(vq4210_ArbSelect) X(vq4210_setModulation) X(vq4210_setSweep)       \
    X(vq4210_setBurst) X(vq4210_MainOut) X(vq4210_trigSweep) X(vq4210_trigBurst) X(vq4210_ArbStores)           \
    X(vq4210_ArbRecall) X(vq4210_Setup) X(vq4210_SendSetup) X(vq4210_close)

// The functions as a host holds them: pointers of the header's types, which
// carry the header's calling convention.
struct Driver {
// The type comes from the header's declaration. The leading :: names the global function and not
// the field of the same name. decltype does not evaluate its operand, so the test needs no import
// library for the DLL.
#define VQ4210_POINTER(name) decltype(&::name) name = nullptr;
    VQ4210_FUNCTIONS(VQ4210_POINTER)
#undef VQ4210_POINTER
};

// Function is deduced from the field passed in. The step through void * avoids the compiler
// warning about casting between unrelated function types. A name that the DLL does not export
// leaves the pointer null, which SetUp checks for.
template <typename Function>
void Find(HMODULE dll, const char *name, Function &function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
}

// The DLL is loaded and searched once for the whole suite, and the tests share its handle and
// pointers. What a test changes for the whole process, the open driver and the DLL search
// directory, is undone in TearDown.
class DllHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dll = LoadLibraryA("vq4210-4220.dll");
        // A failed load leaves the pointers null and reports nothing here; SetUp turns it into a
        // test failure with a message.
        if (dll == nullptr) return;
#define VQ4210_FIND(name) Find(dll, #name, driver.name);
        VQ4210_FUNCTIONS(VQ4210_FIND)
#undef VQ4210_FIND
    }

    void SetUp() override {
        ASSERT_NE(dll, nullptr) << "vq4210-4220.dll did not load";
#define VQ4210_RESOLVED(name) ASSERT_NE(driver.name, nullptr) << #name " not found";
        // The expansion stops at the first missing function and prints its name, and the test body
        // is then not run.
        VQ4210_FUNCTIONS(VQ4210_RESOLVED)
#undef VQ4210_RESOLVED
    }

    void TearDown() override {
        // This also runs after a test that has closed the driver itself, so close has to accept a
        // driver that is not open; the first test expects 0 from it in that state.
        driver.vq4210_close();
        SetDllDirectoryA(nullptr);
    }

    static HMODULE dll;
    static Driver driver;
};

HMODULE DllHost::dll = nullptr;
Driver DllHost::driver;

TEST_F(DllHost, WithoutVisaInitFailsAndCommandsReportTheMissingLibrary) {
    EXPECT_EQ(driver.vq4210_init(), -1);
    // Both arguments are valid, so the status comes from the missing library and not from an
    // argument check. It also shows that a command after a failed init returns an error instead of
    // calling through an unloaded library.
    EXPECT_EQ(driver.vq4210_MainOut(0, 1), kLibraryNotFound);
    EXPECT_EQ(driver.vq4210_close(), 0);
}

TEST_F(DllHost, EveryFunctionTakesItsArgumentsThroughItsPointer) {
    // The directory has to be set before init, because that is when the driver looks for
    // visa32.dll.
    ASSERT_TRUE(SetDllDirectoryA(VQ4210_STANDIN_DIR));
    ASSERT_EQ(driver.vq4210_init(), 0) << "found the stand-in as visa32.dll";
    // Discards what init wrote, so that the first case sees its own bytes alone.
    TakeWritten();

    std::vector<int> points(VQ4210_ARB_POINTS, 0);
    char name[] = "RAMP";
    int integer = -1;
    double real = -1.0;
    const Driver &d = driver;
    // Rows with a bad argument expect its negated position and no bytes at all: a duty of 150 is
    // the seventh argument of SendSetup and gives -7. Channels count from 0, so channel 1 writes
    // "C2:". Index 59 is accepted and 60 refused, which pins the upper end of ArbSelect. The
    // lambdas capture by reference, so the buffers above must outlive the loop.
    const struct {
        const char *call;
        std::function<int()> run;
        int status;        // or kAnyVisaError
        std::string sent;  // every byte written; a final '*' stands for any bytes after
    } cases[] = {
        {"ConfigMain bad channel", [&] { return d.vq4210_ConfigMain(2, 0); }, -1, ""},
        {"ConfigMain", [&] { return d.vq4210_ConfigMain(1, 1); }, 0, "C2:*"},
        {"MainFreq bad channel", [&] { return d.vq4210_MainFreq(-1, 1000.0); }, -1, ""},
        {"MainFreq", [&] { return d.vq4210_MainFreq(1, 1000.0); }, 0, "C2:BSWV FRQ,1000.000000\r"},
        {"MainAmplitude bad channel", [&] { return d.vq4210_MainAmplitude(2, 0, 1.0); }, -1, ""},
        {"MainAmplitude", [&] { return d.vq4210_MainAmplitude(1, 0, 1.0); }, 0, "C2:*"},
        {"MainOffset bad channel", [&] { return d.vq4210_MainOffset(2, 0, 0.5); }, -1, ""},
        {"MainOffset", [&] { return d.vq4210_MainOffset(1, 0, 0.5); }, 0, "C2:*"},
        {"MainSym bad channel", [&] { return d.vq4210_MainSym(2, 1, 50.0); }, -1, ""},
        {"MainSym bad symmetry", [&] { return d.vq4210_MainSym(1, 1, 90.0); }, -3, ""},
        {"MainSym", [&] { return d.vq4210_MainSym(1, 1, 50.0); }, 0, "C2:*"},
        {"MainPhase bad channel", [&] { return d.vq4210_MainPhase(2, 90.0); }, -1, ""},
        {"MainPhase", [&] { return d.vq4210_MainPhase(1, 90.0); }, 0, "C2:*"},
        {"ArbSelect bad channel", [&] { return d.vq4210_ArbSelect(2, 2); }, -1, ""},
        {"ArbSelect bad index", [&] { return d.vq4210_ArbSelect(1, 60); }, -2, ""},
        {"ArbSelect", [&] { return d.vq4210_ArbSelect(1, 59); }, 0, "C2:ARWV INDEX,59\r"},
        {"setModulation bad channel", [&] { return d.vq4210_setModulation(2, 1, 50.0, 100.0, 200.0, 0, 0); }, -1,
         ""},
        {"setModulation", [&] { return d.vq4210_setModulation(1, 1, 50.0, 100.0, 200.0, 0, 0); }, 0, "C2:*"},
        {"setSweep bad channel", [&] { return d.vq4210_setSweep(2, 100.0, 1000.0, 1.0, 0, 0, 0, 0); }, -1, ""},
        {"setSweep", [&] { return d.vq4210_setSweep(1, 100.0, 1000.0, 1.0, 0, 0, 0, 0); }, 0, "C2:*"},
        {"setBurst bad channel", [&] { return d.vq4210_setBurst(2, 0, 0.0, 0, 0.0, 1, 3, 0); }, -1, ""},
        {"setBurst", [&] { return d.vq4210_setBurst(1, 0, 0.0, 0, 0.0, 1, 3, 0); }, 0, "C2:*"},
        {"MainOut bad channel", [&] { return d.vq4210_MainOut(2, 1); }, -1, ""},
        {"MainOut", [&] { return d.vq4210_MainOut(1, 1); }, 0, "C2:OUTP ON\r"},
        {"trigSweep bad channel", [&] { return d.vq4210_trigSweep(2); }, -1, ""},
        {"trigSweep", [&] { return d.vq4210_trigSweep(1); }, 0, "C2:*"},
        {"trigBurst bad channel", [&] { return d.vq4210_trigBurst(2); }, -1, ""},
        {"trigBurst", [&] { return d.vq4210_trigBurst(1); }, 0, "C2:*"},
        {"ArbStores bad store", [&] { return d.vq4210_ArbStores(0, name, 1000.0, 1.0, 0.0, points.data()); }, -1,
         ""},
        {"ArbStores", [&] { return d.vq4210_ArbStores(1, name, 1000.0, 1.0, 0.0, points.data()); }, 0,
         "WVDT M50,WVNM,RAMP,TYPE,5,LENGTH,32KB,FREQ,1000.000000,AMPL,1.000000,OFST,0.000000,PHASE,0.0,WAVEDATA,*"},
        {"ArbRecall bad store", [&] { return d.vq4210_ArbRecall(11, points.data()); }, -1, ""},
        {"ArbRecall", [&] { return d.vq4210_ArbRecall(1, points.data()); }, kAnyVisaError, "WVDT M50?\r"},
        {"Setup bad channel", [&] { return d.vq4210_Setup(2, &integer, &real, &real, &real, &real, &real, &integer); },
         -1, ""},
        {"Setup", [&] { return d.vq4210_Setup(1, &integer, &real, &real, &real, &real, &real, &integer); },
         kAnyVisaError, "C2:BSWV?\r*"},
        {"SendSetup bad channel", [&] { return d.vq4210_SendSetup(2, 1, 1000.0, 2.0, 0.5, 90.0, 50.0, 1); }, -1,
         ""},
        {"SendSetup bad duty", [&] { return d.vq4210_SendSetup(1, 1, 1000.0, 2.0, 0.5, 90.0, 150.0, 1); }, -7, ""},
        {"SendSetup bad state", [&] { return d.vq4210_SendSetup(1, 1, 1000.0, 2.0, 0.5, 90.0, 50.0, 2); }, -8, ""},
        {"SendSetup", [&] { return d.vq4210_SendSetup(1, 1, 1000.0, 2.0, 0.5, 90.0, 50.0, 1); }, 0,
         "C2:BSWV WVTP,SQUARE,FRQ,1000.000000,AMP,2.000000,OFST,0.500000,PHSE,90.000000,DUTY,50.000000\r"
         "C2:OUTP ON\r"},
    };
    for (const auto &c : cases) {
        const int status = c.run();
        if (c.status == kAnyVisaError) {
            // The exact error is left open, but it must not be mistaken for a refused argument:
            // -1073807202 passes, -8 does not.
            EXPECT_LT(status, kLastArgumentCode) << c.call;
        } else {
            EXPECT_EQ(status, c.status) << c.call;
        }
        // Taking the bytes also empties the record, so it has to happen in every round, or one
        // case's output would show up in the next.
        const std::string sent = TakeWritten();
        // "C2:*" compares just the first three bytes. An empty expectation goes to the exact
        // comparison below, so a refused call that wrote anything fails.
        if (!c.sent.empty() && c.sent.back() == '*') {
            const std::string prefix = c.sent.substr(0, c.sent.size() - 1);
            EXPECT_EQ(sent.substr(0, prefix.size()), prefix) << c.call;
        } else {
            EXPECT_EQ(sent, c.sent) << c.call;
        }
    }
}

}  // namespace
