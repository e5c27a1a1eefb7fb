/*
 * Exercises the layers beneath the public functions: range checks, keyword lookup, command
 * formatting and the write loop. The first tests call plain functions and compare results. Those
 * on CommandChannel go through the default connection to a fake VISA, which plays back queued
 * answers and records the calls made. A test therefore connects first, queues its answers, runs
 * the call and then inspects the recorded writes; without the connection a command ends in an
 * invalid-object status.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "api/facade.h"
#include "core/checks.h"
#include "core/operation.h"
#include "driver_test.h"

namespace vq::test {
namespace {

using namespace core;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using visa::ViStatus;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Checks, IntRangeIsInclusiveAndGivesTheCodeOnlyOnFailure) {
    // The last argument of the check is the code to return on failure, so -5 appears unchanged for
    // each value outside 0 to 1, while both limits themselves give 0.
    const struct {
        int value;
        int result;
    } cases[] = {{0, 0}, {1, 0}, {-1, -5}, {2, -5}, {INT_MIN, -5}, {INT_MAX, -5}};
    for (const auto &c : cases) EXPECT_EQ(CheckIntRange(c.value, 0, 1, -5), c.result) << c.value;
}

TEST(Checks, RealRangeIsInclusiveAndFailsNaNAndInfinities) {
    // NaN compares false with everything, so a check that only asks whether a value is below the
    // low limit or above the high one would let it pass. Negative zero fails simply because it
    // lies below 1e-6.
    const struct {
        double value;
        int result;
    } cases[] = {{1e-6, 0},  {50e6, 0},  {1e-6 * 0.999, -3}, {50e6 + 1, -3},
                 {kNaN, -3}, {kInf, -3}, {-kInf, -3},        {-0.0, -3}};
    for (const auto &c : cases) EXPECT_EQ(CheckRealRange(c.value, 1e-6, 50e6, -3), c.result) << c.value;
}

// The failure code is minus the position of the check. In the second call all three arguments are
// bad and the first one decides; in the third only the last is bad, giving -3.
TEST(Checks, ArgumentsAreCheckedInOrderAndTheFirstFailureWins) {
    EXPECT_EQ(CheckArguments({Channel(1), Check::Real(5.0, 0, 10), Check::Int(3, 0, 6)}), 0);
    EXPECT_EQ(CheckArguments({Channel(2), Check::Real(kNaN, 0, 10), Check::Int(9, 0, 6)}), -1);
    EXPECT_EQ(CheckArguments({Channel(0), Check::Real(5.0, 0, 10), Check::Int(9, 0, 6)}), -3);
    // The refused integer is third in the list but second among the real checks, so it gives -2.
    // This keeps codes in step with the arguments when a check does not apply.
    EXPECT_EQ(CheckArguments({Channel(0), Check::None(), Check::Int(9, 0, 6)}), -2) << "an absent check takes no code";
}

// The number is the index plus one. For INT_MAX a plain signed addition would be undefined
// behaviour, so the result has to wrap to INT_MIN.
TEST(Checks, ChannelNumberIsDefinedForEveryInt) {
    EXPECT_EQ(ChannelNumber(0), 1);
    EXPECT_EQ(ChannelNumber(1), 2);
    EXPECT_EQ(ChannelNumber(INT_MAX), INT_MIN);
}

// Indexes past either end give a null pointer, which later makes formatting fail instead of
// sending a wrong word.
TEST(Keywords, OutsideTheTableThereIsNone) {
    EXPECT_STREQ(Keyword(kWaveTypeKeywords, 6), "DC");
    EXPECT_EQ(Keyword(kWaveTypeKeywords, 7), nullptr);
    EXPECT_EQ(Keyword(kSwitchStateKeywords, -1), nullptr);
    EXPECT_STREQ(Keyword(kTriggerSourceKeywords, 2), "MAN");
}

// Sends through the default connection, the same one that Connect opens and the public functions
// use.
class CommandChannel : public DriverTest {
protected:
    static ViStatus SendChecked(std::initializer_list<Check> checks, const char *tmpl,
                                std::initializer_list<text::FmtArg> values) {
        // The member has the same name as the function it forwards to and hides it, so the call
        // must be qualified with core.
        return core::SendChecked(DefaultConnection(), checks, tmpl, values);
    }
};

TEST_F(CommandChannel, SendsTheTextWithoutItsZeroAndStoresTheStatus) {
    ASSERT_EQ(Connect(), 0);
    fake.Answer("viWrite", visa::VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(SendChecked({Channel(1)}, "C%i:MDWV STATE,%s\r", {ChannelNumber(1), "ON"}), visa::VI_SUCCESS_MAX_CNT)
        << "a positive completion code passes through";
    EXPECT_THAT(fake.Writes(), ElementsAre("C2:MDWV STATE,ON\r"));
    // The text is 16 characters and a carriage return, 17 bytes in all. A count of 18 would mean
    // that the terminating zero was sent too.
    EXPECT_EQ(fake.calls().back().args, "500, 17");
}

TEST_F(CommandChannel, ARefusedArgumentSendsNothing) {
    ASSERT_EQ(Connect(), 0);
    // The channel passes and the infinite value is refused, hence -2. The session is open, so the
    // empty call list shows that the check alone stopped the command.
    EXPECT_EQ(SendChecked({Channel(0), Check::Real(kInf, 0, 10)}, "C%i:X %f\r", {1, kInf}), -2);
    EXPECT_THAT(fake.calls(), IsEmpty());
}

TEST_F(CommandChannel, WriteErrorsPassThroughUnchanged) {
    ASSERT_EQ(Connect(), 0);
    fake.Answer("viWrite", visa::VI_ERROR_TMO);
    EXPECT_EQ(SendChecked({Channel(0)}, "C%i:OUTP %s\r", {1, "ON"}), visa::VI_ERROR_TMO);
    // The queued timeout was used up by the first write. The second gets the fake's normal
    // success, so an earlier error must not stick to the connection.
    EXPECT_EQ(SendChecked({Channel(0)}, "C%i:OUTP %s\r", {1, "OFF"}), visa::VI_SUCCESS) << "no status carries over";
}

TEST_F(CommandChannel, ACommandThatDoesNotComposeIsNotSent) {
    ASSERT_EQ(Connect(), 0);
    Command command;
    // Index 9 is outside the table, so the %s receives a null pointer. Format returns no status
    // here; the failure stays with the command until Write refuses it without touching the
    // session.
    command.Format("C%i:BSWV WVTP,%s", {1, Keyword(kWaveTypeKeywords, 9)});
    EXPECT_EQ(DefaultConnection().Write(command), visa::VI_ERROR_INV_PARAMETER);
    EXPECT_THAT(fake.calls(), IsEmpty());
}

TEST_F(CommandChannel, ACommandBuiltInPiecesHoldsTheLongestReals) {
    ASSERT_EQ(Connect(), 0);
    // Printed with %f, the largest double takes 309 digits, a point and six decimals, 316
    // characters. Three of them need 948 characters, plus a minus sign and the keywords.
    const double huge = std::numeric_limits<double>::max();
    Command command;
    command.Format("C%i:SWWV STATE,ON,TIME,%f", {1, huge});
    // The command's own text is an argument of its next Format, so the old text must be read in
    // full before it is replaced.
    command.Format("%s,STOP,%f,START,%f", {command.text(), -huge, huge});
    command.Format("%s,TRSR,%s,TRMD,%s,SWMD,%s,DIR,%s\r", {command.text(), "MAN", "OFF", "LINE", "DOWN"});
    EXPECT_EQ(DefaultConnection().Write(command), visa::VI_SUCCESS);
    char digits[400];
    std::snprintf(digits, sizeof digits, "%f", huge);
    const std::string h = digits;
    EXPECT_THAT(fake.Writes(), ElementsAre("C1:SWWV STATE,ON,TIME," + h + ",STOP,-" + h + ",START," + h +
                                           ",TRSR,MAN,TRMD,OFF,SWMD,LINE,DIR,DOWN\r"));
}

// A write that takes fewer bytes than it was given is followed by writes of
// the rest while each takes some; one that takes none, or fails, ends the
// transfer with its status. Commands, queries and the upload block alike.
TEST_F(CommandChannel, AShortWriteIsFollowedByTheRest) {
    ASSERT_EQ(Connect(), 0);
    // These are static so that the lambdas in the table can use them without capturing them.
    static const std::vector<int> points(VQ4210_ARB_POINTS, 5);
    static int function, state;
    static double freq, ampl, offset, phase, duty;
    const auto frequency = [] { return vq4210_MainFreq(0, 1000.0); };
    const struct {
        const char *what;
        std::function<int()> call;
        std::vector<visa::ViUInt32> limits;  // what the first writes take at most
        // Status returned with the last limited write; the limited ones before it report success.
        // A write that succeeds but takes 0 bytes must end in VI_ERROR_IO, as repeating it might
        // never finish.
        ViStatus last_limited_status;
        ViStatus result;
    } cases[] = {
        {"a command in three writes", frequency, {5, 7}, visa::VI_SUCCESS, visa::VI_SUCCESS},
        {"the upload block in three writes",
         [] { return vq4210_ArbStores(1, const_cast<char *>("w"), 1e3, 1, 0, const_cast<int *>(points.data())); },
         {1000, 20000},
         visa::VI_SUCCESS,
         visa::VI_SUCCESS},
        {"a query in two writes, then its read",
         [] { return vq4210_Setup(0, &function, &freq, &ampl, &offset, &phase, &duty, &state); },
         {3},
         visa::VI_SUCCESS,
         visa::VI_SUCCESS},
        {"a write that takes nothing", frequency, {4, 0}, visa::VI_SUCCESS, visa::VI_ERROR_IO},
        {"a write that fails part-way", frequency, {4}, visa::VI_ERROR_TMO, visa::VI_ERROR_TMO},
    };
    for (const auto &c : cases) {
        const auto run = [&](const std::vector<visa::ViUInt32> &limits, ViStatus last_status) {
            // A new fake drops the calls, limits and answers of the previous run. Both replies are
            // queued for each case, though only the Setup query reads them.
            fake = FakeVisa{};
            fake.QueueReply("C1:BSWV WVTP,SINE\n");
            fake.QueueReply("C1:OUTP ON\n");
            for (std::size_t i = 0; i < limits.size(); ++i) {
                fake.LimitWrite(limits[i]);
                // Limit and status are queued in pairs, one for each write. With limits {5, 7} the
                // first write takes 5 bytes, the second 7, and a third, unlimited one the rest.
                fake.Answer("viWrite", i + 1 == limits.size() ? last_status : visa::VI_SUCCESS);
            }
            return c.call();
        };
        const auto sent = [&] {
            std::string bytes;
            for (const std::string &write : fake.Writes()) bytes += write;
            return bytes;
        };
        // An unlimited run comes first and supplies the reference: the complete bytes and the
        // number of writes they normally need.
        ASSERT_EQ(run({}, visa::VI_SUCCESS), visa::VI_SUCCESS) << c.what;
        const std::string whole = sent();
        const std::size_t writes = fake.Writes().size();

        EXPECT_EQ(run(c.limits, c.last_limited_status), c.result) << c.what;
        std::vector<visa::ViUInt32> taken;
        for (const std::string &write : fake.Writes()) taken.push_back(static_cast<visa::ViUInt32>(write.size()));
        // Only the limited writes are compared; the later ones that carry the rest are cut off
        // here.
        taken.resize(std::min(taken.size(), c.limits.size()));
        EXPECT_EQ(taken, c.limits) << c.what;
        if (c.result == visa::VI_SUCCESS) {
            // Each limited write adds one more. The frequency command normally takes one write, so
            // two limits make three.
            EXPECT_EQ(fake.Writes().size(), writes + c.limits.size()) << c.what << ": each write went on with the rest";
            EXPECT_TRUE(sent() == whole) << c.what << ": the bytes in order, none twice";
        } else {
            EXPECT_EQ(fake.Writes().size(), c.limits.size()) << c.what << ": nothing written after it";
        }
    }
}

TEST_F(CommandChannel, BeforeInitCommandsMeetNoSession) {
    EXPECT_EQ(SendChecked({Channel(0)}, "C%i:OUTP %s\r", {1, "ON"}), visa::VI_ERROR_INV_OBJECT);
}

}  // namespace
}  // namespace vq::test
