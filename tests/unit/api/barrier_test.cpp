// Nothing thrown crosses the C entry points: an allocation made to fail at
// every point of a call in turn ends the call with a status, VI_ERROR_ALLOC
// where the failure reached the entry point, and leaves the driver working.
// This program replaces the global operator new to inject the failures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "fake_visa.h"
#include "platform/timing.h"
#include "vq4210-4220.h"
#include "vq42xx.h"

namespace {

// The allocations of this thread still to succeed before one fails; -1: none fails.
thread_local long allocations_before_failure = -1;

}  // namespace

void *operator new(std::size_t size) {
    if (allocations_before_failure == 0) {
        allocations_before_failure = -1;
        throw std::bad_alloc();
    }
    if (allocations_before_failure > 0) --allocations_before_failure;
    if (void *block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }

namespace vq::test {
namespace {

class Barrier : public ::testing::Test {
protected:
    void SetUp() override { timing::SetDelayHandler([](double) {}); }
    void TearDown() override {
        allocations_before_failure = -1;
        timing::SetDelayHandler(nullptr);
    }
};

TEST_F(Barrier, AnExhaustedHeapAtTheEntryIsReportedAsSuch) {
    allocations_before_failure = 0;
    vq42xx_session session = 7;
    EXPECT_EQ(vq42xx_open(nullptr, "@sim", &session), VQ42XX_ERROR_ALLOC);
    EXPECT_EQ(session, 0u);
    SetEnvironment("VQ4210_VISA", "@sim");
    allocations_before_failure = 0;
    EXPECT_EQ(vq4210_init(), -1) << "init reports nothing but -1";
    EXPECT_EQ(vq4210_init(), 0);
    EXPECT_EQ(vq4210_close(), 0);
    SetEnvironment("VQ4210_VISA", nullptr);
}

// Each allocation of an open and a read-back fails in turn: every call ends
// with a status, a session exists exactly when the open succeeded, and once
// no allocation fails any more everything works as before.
TEST_F(Barrier, AFailedAllocationAnywhereEndsTheCallWithAStatus) {
    int reported_alloc = 0;
    for (long failing = 0;; ++failing) {
        allocations_before_failure = failing;
        vq42xx_session session = 0;
        const int opened = vq42xx_open(nullptr, "@sim", &session);
        const bool failed_inside = allocations_before_failure == -1;
        allocations_before_failure = -1;
        EXPECT_EQ(session != 0, opened == VQ42XX_SUCCESS) << failing;
        reported_alloc += opened == VQ42XX_ERROR_ALLOC;
        if (session != 0) {
            int wave, output;
            double freq = 0, ampl, offset, phase, duty;
            allocations_before_failure = failing;
            const int read = vq42xx_Setup(session, 0, &wave, &freq, &ampl, &offset, &phase, &duty, &output);
            allocations_before_failure = -1;
            EXPECT_TRUE(read == VQ42XX_SUCCESS || read < 0) << failing;
            EXPECT_EQ(vq42xx_Setup(session, 0, &wave, &freq, &ampl, &offset, &phase, &duty, &output),
                      VQ42XX_SUCCESS)
                << failing;
            EXPECT_EQ(freq, 1000.0);
            EXPECT_EQ(vq42xx_close(session), VQ42XX_SUCCESS);
        }
        if (!failed_inside) break;  // the open needed no more allocations than that
        ASSERT_LT(failing, 100000);
    }
    EXPECT_GT(reported_alloc, 0);
}

}  // namespace
}  // namespace vq::test
