// The session API on several simulated instruments, and the driver from many
// threads at once: each session keeps its own instrument, every query gets
// its own reply, nothing is corrupted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fake_visa.h"
#include "platform/timing.h"
#include "visa/sim_backend.h"
#include "vq4210-4220.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

using namespace visa;

// The list gives the instruments in order: the VQ4220 has serial SIM0001 and the VQ4210 has
// SIM0002, which the two resource names below refer to.
constexpr char kTwoInstruments[] = "@sim:VQ4220,VQ4210";
constexpr char kFirst[] = "USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR";
constexpr char kSecond[] = "USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR";

// Reaches the simulator behind the driver's back. Model and serial must match what the backend
// string sets up, or a test would look at a different instrument than its session drives.
sim::Instrument &First() { return SimulatedInstrument(sim::Model::VQ4220, "SIM0001"); }
sim::Instrument &Second() { return SimulatedInstrument(sim::Model::VQ4210, "SIM0002"); }

// Runs `body(k)` in `count` threads at once and waits for all of them.
template <typename Body>
void InThreads(int count, Body body) {
    // Each thread gets its own copy of body, but what a lambda captured by reference stays shared.
    // Since all threads are joined before the return, the caller's locals outlive them; shared
    // counters still have to be atomic.
    std::vector<std::thread> threads;
    for (int k = 0; k < count; ++k) threads.emplace_back(body, k);
    for (std::thread &thread : threads) thread.join();
}

// Starts each test from two reset instruments and ends it by checking that neither noted an error,
// so a garbled command fails a test even if all its statuses were good.
class Sessions : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops the driver's waiting times so the many calls run quickly; TearDown puts the
        // default back with a null handler.
        timing::SetDelayHandler([](double) {});
        First().Reset();
        Second().Reset();
    }

    void TearDown() override {
        // Some of these were closed by the test itself, so the status of closing them is ignored.
        for (const vq42xx_session session : opened_) vq42xx_close(session);
        vq4210_close();
        EXPECT_THAT(First().errors(), ::testing::IsEmpty());
        EXPECT_THAT(Second().errors(), ::testing::IsEmpty());
        timing::SetDelayHandler(nullptr);
    }

    // Remembers the session for TearDown. opened_ has no lock, so this is called from the test's
    // own thread before any workers start.
    vq42xx_session Open(const char *resource) {
        vq42xx_session session = 0;
        EXPECT_EQ(vq42xx_open(resource, kTwoInstruments, &session), VI_SUCCESS) << resource;
        opened_.push_back(session);
        return session;
    }

    static double Frequency(vq42xx_session session, int channel) {
        int wave = -1, output = -1;
        // The frequency starts at -1, so when the call fails and leaves it alone, the result
        // matches no frequency a test expects. The wave, output and other values are needed only
        // to make the call.
        double freq = -1, ampl, offset, phase, duty;
        EXPECT_EQ(vq42xx_Setup(session, channel, &wave, &freq, &ampl, &offset, &phase, &duty, &output), VI_SUCCESS);
        return freq;
    }

private:
    std::vector<vq42xx_session> opened_;
};

TEST_F(Sessions, TwoInstrumentsKeepTheirOwnSettingsAndStores) {
    char names[512];
    int count = 0;
    ASSERT_EQ(vq42xx_find(kTwoInstruments, names, sizeof names, &count), VI_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(std::string(names), std::string(kFirst) + "\n" + kSecond + "\n");

    const vq42xx_session first = Open(kFirst), second = Open(kSecond);
    struct vq42xx_identity identity {};
    ASSERT_EQ(vq42xx_identity(second, &identity), VI_SUCCESS);
    EXPECT_STREQ(identity.model, "VQ4210");
    EXPECT_STREQ(identity.serial, "SIM0002");
    EXPECT_EQ(identity.max_frequency, 25e6);
    EXPECT_EQ(vq42xx_MainFreq(first, 0, 40e6), VI_SUCCESS);
    // The limit belongs to the session's own model: 40 MHz is below the VQ4220's 50 MHz but above
    // the VQ4210's 25 MHz. The value sent next shows that the refusal leaves the session usable.
    EXPECT_EQ(vq42xx_MainFreq(second, 0, 40e6), -2) << "the VQ4210's own ceiling";
    EXPECT_EQ(vq42xx_MainFreq(second, 0, 2e3), VI_SUCCESS);
    EXPECT_EQ(Frequency(first, 0), 40e6);
    EXPECT_EQ(Frequency(second, 0), 2e3);

    std::vector<int> ramp(VQ4210_ARB_POINTS), zeros(VQ4210_ARB_POINTS, 0), recalled(VQ4210_ARB_POINTS);
    for (int i = 0; i < VQ4210_ARB_POINTS; ++i) ramp[i] = i - 8192;
    // Both instruments store under the same number, the flat waveform second. If they shared their
    // stores, the recall from the first would return zeros and not the ramp.
    EXPECT_EQ(vq42xx_ArbStores(first, 2, "ramp", 1e3, 2, 0, ramp.data()), VI_SUCCESS);
    EXPECT_EQ(vq42xx_ArbStores(second, 2, "flat", 1e3, 2, 0, zeros.data()), VI_SUCCESS);
    EXPECT_EQ(vq42xx_ArbRecall(first, 2, recalled.data()), VI_SUCCESS);
    EXPECT_EQ(recalled, ramp);
    // Store 2 is waveform index 49 + 2 = 51 in the simulator.
    EXPECT_EQ(Second().store(51).name, "flat");

    EXPECT_EQ(vq42xx_close(first), VI_SUCCESS);
    EXPECT_EQ(Frequency(second, 0), 2e3) << "closing one leaves the other working";
}

TEST_F(Sessions, AnInstrumentAlreadyOpenIsRefusedWithTheLockStatus) {
    const vq42xx_session first = Open(kFirst);
    vq42xx_session again = 0;
    EXPECT_EQ(vq42xx_open(kFirst, kTwoInstruments, &again), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(vq42xx_open(kFirst, "@sim", &again), VI_ERROR_RSRC_LOCKED) << "@sim reaches the same instrument";
    // No refused open may write a session, so the variable still has its initial 0.
    EXPECT_EQ(again, 0u);
    // No instrument in the list has serial SIM0003, and this must be told apart from one that
    // exists but is in use.
    EXPECT_EQ(vq42xx_open("USB0::0xF4ED::0xEE3A::SIM0003::0::INSTR", kTwoInstruments, &again),
              VI_ERROR_RSRC_NFOUND);
    vq42xx_close(first);
    EXPECT_EQ(vq42xx_open(kFirst, kTwoInstruments, &again), VI_SUCCESS) << "free again once closed";
    // This session was opened without Open, so TearDown doesn't know of it.
    vq42xx_close(again);
}

// Queries of many threads on one session: each reply belongs to its own
// query, as a query and its read are never split.
TEST_F(Sessions, ThreadsOnOneSessionEachGetTheirOwnReplies) {
    const vq42xx_session session = Open(kFirst);
    // Each channel gets its own frequency, so a reply that reached the wrong thread is
    // recognisable by its value.
    ASSERT_EQ(vq42xx_MainFreq(session, 0, 1e3), VI_SUCCESS);
    ASSERT_EQ(vq42xx_MainFreq(session, 1, 2e3), VI_SUCCESS);
    std::atomic<int> wrong{0};
    InThreads(8, [&](int k) {
        const int channel = k % 2;
        const std::string query = "C" + std::to_string(channel + 1) + ":OUTP?\r";
        for (int i = 0; i < 50; ++i) {
            char reply[64];
            std::size_t length = 0;
            // rfind at position 0 tests for a prefix. The first 7 characters, such as C1:OUTP,
            // name the channel and the command, so a reply to the other channel's query counts as
            // wrong.
            if (vq42xx_query(session, query.c_str(), reply, sizeof reply, &length) != VI_SUCCESS ||
                std::string(reply, length).rfind(query.substr(0, 7), 0) != 0) {
                ++wrong;
            }
            // Mixes a reading of the whole setup in with the bare queries, so calls of different
            // kinds compete for the session.
            if (Frequency(session, channel) != (channel == 0 ? 1e3 : 2e3)) ++wrong;
        }
    });
    EXPECT_EQ(wrong, 0);
}

TEST_F(Sessions, SessionsOfTwoInstrumentsRunInParallel) {
    const vq42xx_session sessions[] = {Open(kFirst), Open(kSecond)};
    std::atomic<int> wrong{0};
    InThreads(2, [&](int k) {
        for (int i = 1; i <= 100; ++i) {
            // The ranges don't overlap: 1001 to 1100 for the first instrument and 2001 to 2100 for
            // the second. A value that crossed over would never be the expected one.
            const double frequency = 1000.0 * (k + 1) + i;
            if (vq42xx_MainFreq(sessions[k], 1, frequency) != VI_SUCCESS) ++wrong;
            if (Frequency(sessions[k], 1) != frequency) ++wrong;
        }
    });
    EXPECT_EQ(wrong, 0);
    // The last step, i = 100, leaves 1000 + 100 and 2000 + 100 behind.
    EXPECT_EQ(First().channel(2).wave.frequency, 1100.0);
    EXPECT_EQ(Second().channel(2).wave.frequency, 2100.0);
}

// The 19 functions share one connection; threads calling them at once are
// served one call at a time, so every reply is whole.
TEST_F(Sessions, ThreadsOnTheNineteenFunctionsAreServedOneCallAtATime) {
    // Selects the simulator for the functions that take no backend argument, so it has to precede
    // the first init.
    SetEnvironment("VQ4210_VISA", "@sim");
    std::atomic<int> connected{0};
    InThreads(8, [&](int) {
        // Threads racing to connect may be turned away with -1, but no other result is allowed and
        // at least one has to connect.
        const int result = vq4210_init();
        if (result == 0) ++connected;
        EXPECT_TRUE(result == 0 || result == -1) << result;
    });
    EXPECT_GE(connected, 1);
    ASSERT_EQ(vq4210_init(), 0);
    ASSERT_EQ(vq4210_MainFreq(0, 1e3), VI_SUCCESS);
    ASSERT_EQ(vq4210_MainFreq(1, 2e3), VI_SUCCESS);
    std::atomic<int> wrong{0};
    InThreads(8, [&](int k) {
        for (int i = 0; i < 50; ++i) {
            const int channel = k % 2;
            int wave = -1, output = -1;
            double freq = -1, ampl, offset, phase, duty;
            // The amplitude is read only if the call succeeded, as the conditions are evaluated in
            // order; until then it has no value. No call here sets it, so 4.0 is what the reset
            // instrument holds.
            if (vq4210_Setup(channel, &wave, &freq, &ampl, &offset, &phase, &duty, &output) != VI_SUCCESS ||
                freq != (channel == 0 ? 1e3 : 2e3) || ampl != 4.0) {
                ++wrong;
            }
            // Switches the output meanwhile, so writes fall between the other threads' readings.
            // The output state itself is not compared, since several threads change it.
            if (vq4210_MainOut(channel, i % 2) != VI_SUCCESS) ++wrong;
        }
    });
    EXPECT_EQ(wrong, 0);
    // Removes the variable again, so later tests in the same process don't inherit the choice of
    // backend.
    SetEnvironment("VQ4210_VISA", nullptr);
}

TEST_F(Sessions, ClosingWhileAnotherThreadUsesTheSessionIsSafe) {
    // Where the close falls among the 20 calls is up to the scheduler, so repeating the race
    // covers more orders. Each round's open also needs the previous close to have released the
    // instrument.
    for (int round = 0; round < 20; ++round) {
        const vq42xx_session session = Open(kFirst);
        std::thread user([&] {
            for (int i = 0; i < 20; ++i) {
                const int status = vq42xx_MainOut(session, 0, 1);
                // Calls before the close succeed and calls after it find an invalid session;
                // nothing in between is accepted.
                EXPECT_TRUE(status == VI_SUCCESS || status == VI_ERROR_INV_OBJECT) << status;
            }
        });
        EXPECT_EQ(vq42xx_close(session), VI_SUCCESS);
        // The thread uses this round's session variable by reference, so it has to finish before
        // the round ends.
        user.join();
        EXPECT_EQ(vq42xx_MainOut(session, 0, 1), VI_ERROR_INV_OBJECT);
    }
}

}  // namespace
}  // namespace vq::test
