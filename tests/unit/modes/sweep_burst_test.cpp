/*
 * Checks the sweep, burst and manual trigger functions by the exact command text that reaches the
 * fake VISA backend and by the status each returns. The fixture connects first, then a test calls
 * the driver and reads the recorded writes. Unlike modulation, each accepted call here makes a
 * single write. Refused codes must cause no backend call, while real values go out unchecked,
 * however large and even when not finite. Writes add up within a test, so a test either clears
 * them before each row or compares the whole list at its end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "driver_test.h"
#include "vq4210-4220.h"

namespace vq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SweepBurst : public DriverTest {
protected:
    // Connecting must leave the call record empty, since the refusal test and the trigger test
    // compare it without clearing it first.
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_EQ(Connect(), 0);
    }
};

// The %f text of `value`, as the C library renders it.
std::string Fixed(double value) {
    // The longest value used here is -DBL_MAX: a sign, 309 digits, a point and six decimals, 317
    // characters, so the text is never cut short.
    char text[400];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

TEST_F(SweepBurst, TheSweepCommandCarriesTimeStopStartAndItsKeywords) {
    // The command gives time, stop, start, whereas the arguments come as start, stop, time; three
    // different values per row reveal a swap. The second row starts at 5000 and stops at 10, and
    // the third starts at -1, so neither the order nor the sign of the frequencies is checked.
    const struct {
        int channel;
        double fStart, fStop, sTime;
        int src, trig, mode, direc;
        const char *command;
    } cases[] = {
        // The example call.
        {0, 100.0, 1000.0, 2.0, VQ4210_SOURCE_MAN, VQ4210_OFF, VQ4210_SWEEP_LOG, VQ4210_SWEEP_UP,
         "C1:SWWV STATE,ON,TIME,2.000000,STOP,1000.000000,START,100.000000,TRSR,MAN,TRMD,OFF,SWMD,LOG,DIR,UP\r"},
        {1, 5000.0, 10.0, 0.5, VQ4210_SOURCE_INT, VQ4210_ON, VQ4210_SWEEP_LINEAR, VQ4210_SWEEP_DOWN,
         "C2:SWWV STATE,ON,TIME,0.500000,STOP,10.000000,START,5000.000000,TRSR,INT,TRMD,ON,SWMD,LINE,DIR,DOWN\r"},
        {0, -1.0, 1e9, 1e-3, VQ4210_SOURCE_EXT, VQ4210_ON, VQ4210_SWEEP_LOG, VQ4210_SWEEP_DOWN,
         "C1:SWWV STATE,ON,TIME,0.001000,STOP,1000000000.000000,START,-1.000000,TRSR,EXT,TRMD,ON,SWMD,LOG,DIR,DOWN\r"},
    };
    for (const auto &c : cases) {
        fake.ClearCalls();
        EXPECT_EQ(vq4210_setSweep(c.channel, c.fStart, c.fStop, c.sTime, c.src, c.trig, c.mode, c.direc), 0);
        EXPECT_THAT(fake.Writes(), ElementsAre(c.command));
    }
}

TEST_F(SweepBurst, TheBurstCommandIsTheHeadAndTheTailOfItsKind) {
    // Both kinds send the phase. An N-cycle burst adds source, delay, edge and cycle count and
    // ignores the polarity, so INT_MAX and -7 pass there. A gated burst adds only the polarity, so
    // its source, edge, delay and count may hold anything. The cycle count has no range check
    // either: 0 and INT_MIN go out as given.
    const struct {
        int channel, typeB;
        double phase;
        int src;
        double sDelay;
        int edge, nbCycl, polar;
        const char *command;
    } cases[] = {
        {0, VQ4210_BURST_NCYCLE, 90.0, VQ4210_SOURCE_INT, 0.01, VQ4210_EDGE_OFF, 5, INT_MAX,
         "C1:BTWV STATE,ON,GATE_NCYC,NCYC,STPS,90.000000,PRD,0.010000,TRSR,INT,TRMD,OFF,TIME,5\r"},
        {1, VQ4210_BURST_NCYCLE, 0.0, VQ4210_SOURCE_EXT, 1.0, VQ4210_EDGE_RISE, 0, -7,
         "C2:BTWV STATE,ON,GATE_NCYC,NCYC,STPS,0.000000,PRD,1.000000,TRSR,EXT,TRMD,RISE,TIME,0\r"},
        {0, VQ4210_BURST_NCYCLE, -45.5, VQ4210_SOURCE_MAN, 2.5, VQ4210_EDGE_FALL, INT_MIN, 2,
         "C1:BTWV STATE,ON,GATE_NCYC,NCYC,STPS,-45.500000,PRD,2.500000,TRSR,MAN,TRMD,FALL,TIME,-2147483648\r"},
        {0, VQ4210_BURST_GATED, 180.0, INT_MIN, -3.0, INT_MAX, 12, VQ4210_POLARITY_POS,
         "C1:BTWV STATE,ON,GATE_NCYC,GATE,STPS,180.000000,PLRT,POS\r"},
        {1, VQ4210_BURST_GATED, 360.0, 3, 1e300, -1, -12, VQ4210_POLARITY_NEG,
         "C2:BTWV STATE,ON,GATE_NCYC,GATE,STPS,360.000000,PLRT,NEG\r"},
    };
    for (const auto &c : cases) {
        fake.ClearCalls();
        EXPECT_EQ(vq4210_setBurst(c.channel, c.typeB, c.phase, c.src, c.sDelay, c.edge, c.nbCycl, c.polar), 0);
        EXPECT_THAT(fake.Writes(), ElementsAre(c.command));
    }
}

TEST_F(SweepBurst, ACodeOutsideItsSetIsRefusedWithItsCodeBeforeAnythingIsSent) {
    // The codes follow the order of the checks: channel -1, source -2, trigger -3, mode -4,
    // direction -5. Rows with several bad values pin that order: mode 2 with direction 9 gives -4.
    const struct {
        int channel, src, trig, mode, direc, code;
    } sweeps[] = {
        {2, 0, 0, 0, 0, -1}, {-1, 9, 9, 9, 9, -1}, {0, 3, 0, 0, 0, -2}, {1, -1, 2, 0, 0, -2},
        {0, 2, 2, 0, 0, -3}, {0, 0, 1, 2, 9, -4},  {0, 0, 0, 1, 2, -5}, {1, 0, 0, 0, -1, -5},
    };
    for (const auto &c : sweeps) {
        EXPECT_EQ(vq4210_setSweep(c.channel, 1.0, 2.0, 3.0, c.src, c.trig, c.mode, c.direc), c.code)
            << c.channel << " " << c.src << " " << c.trig << " " << c.mode << " " << c.direc;
    }
    // After the channel (-1) and the type (-2), only the arguments the type uses are checked. An
    // N-cycle burst with source 3 and edge 3 gives -3, as the source comes first; a gated burst
    // passes over source 9 and edge 9 and gives -5 for its polarity.
    const struct {
        int channel, typeB, src, edge, polar, code;
    } bursts[] = {
        {2, VQ4210_BURST_GATED, 0, 0, 0, -1},
        {-1, 5, 9, 9, 9, -1},
        {0, 2, 0, 0, 0, -2},
        {1, -1, 0, 0, 0, -2},
        {0, VQ4210_BURST_NCYCLE, 3, 3, 0, -3},
        {0, VQ4210_BURST_NCYCLE, -1, 0, 0, -3},
        {0, VQ4210_BURST_NCYCLE, 2, 3, 0, -4},
        {1, VQ4210_BURST_NCYCLE, 0, -1, 0, -4},
        {0, VQ4210_BURST_GATED, 0, 0, 2, -5},
        {1, VQ4210_BURST_GATED, 9, 9, -1, -5},
    };
    for (const auto &c : bursts) {
        EXPECT_EQ(vq4210_setBurst(c.channel, c.typeB, 0.0, c.src, 1.0, c.edge, 1, c.polar), c.code)
            << c.channel << " " << c.typeB << " " << c.src << " " << c.edge << " " << c.polar;
    }
    // The triggers take nothing but a channel, so -1 is their one refusal code; -1 and 2 are the
    // values just outside the valid 0 and 1.
    for (int channel : {-1, 2, INT_MIN}) {
        EXPECT_EQ(vq4210_trigSweep(channel), -1);
        EXPECT_EQ(vq4210_trigBurst(channel), -1);
    }
    // Nothing is cleared above, so this one check covers the sweeps, the bursts and the triggers
    // together, and calls other than writes too.
    EXPECT_THAT(fake.calls(), IsEmpty());
}

TEST_F(SweepBurst, ManualTriggersAddressTheirChannel) {
    EXPECT_EQ(vq4210_trigSweep(0), 0);
    EXPECT_EQ(vq4210_trigSweep(1), 0);
    EXPECT_EQ(vq4210_trigBurst(0), 0);
    EXPECT_EQ(vq4210_trigBurst(1), 0);
    EXPECT_THAT(fake.Writes(),
                ElementsAre("C1:SWWV MTRIG,ON\r", "C2:SWWV MTRIG,ON\r", "C1:BTWV MTRIG,ON\r", "C2:BTWV MTRIG,ON\r"));
}

TEST_F(SweepBurst, EachFunctionReturnsTheStatusOfItsWrite) {
    // Both burst kinds are listed because each builds its own tail, and either must pass the
    // status on.
    const std::function<int()> calls[] = {
        [] { return vq4210_setSweep(0, 1.0, 2.0, 3.0, 0, 0, 0, 0); },
        [] { return vq4210_setBurst(0, VQ4210_BURST_NCYCLE, 0.0, 0, 1.0, 0, 1, 0); },
        [] { return vq4210_setBurst(0, VQ4210_BURST_GATED, 0.0, 0, 1.0, 0, 1, 0); },
        [] { return vq4210_trigSweep(1); },
        [] { return vq4210_trigBurst(1); },
    };
    for (const auto &call : calls) {
        // One error and one positive completion code: neither may be turned into the other or into
        // 0.
        for (ViStatus status : {visa::VI_ERROR_TMO, visa::VI_SUCCESS_MAX_CNT}) {
            // One answer is queued for one write, so each call uses up its own and leaves none for
            // the next.
            fake.Answer("viWrite", status);
            EXPECT_EQ(call(), status);
        }
    }
    // Five calls with two statuses each make ten writes, so no call wrote twice or retried after
    // the time-out.
    EXPECT_EQ(fake.Writes().size(), 10u);
}

TEST_F(SweepBurst, RealsOfAnyMagnitudeAreSentWhole) {
    // The longest sweep command there is: three reals of the most digits and
    // the longest keywords.
    ASSERT_EQ(vq4210_setSweep(1, -1e300, 1e300, -DBL_MAX, VQ4210_SOURCE_MAN, VQ4210_OFF, VQ4210_SWEEP_LINEAR,
                              VQ4210_SWEEP_DOWN),
              0);
    // INT_MIN is the longest cycle count, 11 characters with its sign, placed after two reals of
    // 308 and 309 characters.
    ASSERT_EQ(vq4210_setBurst(0, VQ4210_BURST_NCYCLE, 1e300, VQ4210_SOURCE_EXT, -1e300, VQ4210_EDGE_FALL, INT_MIN, 0),
              0);
    ASSERT_EQ(vq4210_setBurst(1, VQ4210_BURST_GATED, -DBL_MAX, 0, 0.0, 0, 0, VQ4210_POLARITY_NEG), 0);
    // The three calls share one record, so the list also fixes their order.
    EXPECT_THAT(fake.Writes(),
                ElementsAre("C2:SWWV STATE,ON,TIME," + Fixed(-DBL_MAX) + ",STOP," + Fixed(1e300) + ",START," +
                                Fixed(-1e300) + ",TRSR,MAN,TRMD,OFF,SWMD,LINE,DIR,DOWN\r",
                            "C1:BTWV STATE,ON,GATE_NCYC,NCYC,STPS," + Fixed(1e300) + ",PRD," + Fixed(-1e300) +
                                ",TRSR,EXT,TRMD,FALL,TIME,-2147483648\r",
                            "C2:BTWV STATE,ON,GATE_NCYC,GATE,STPS," + Fixed(-DBL_MAX) + ",PLRT,NEG\r"));
}

// The reals the 19 functions do not check go out as given, a NaN or an
// infinity as the text the formatting gives it.
TEST_F(SweepBurst, UncheckedRealsGoOutAsGivenNotFiniteOnesToo) {
    // The three values differ in text, so each can be traced to its field: the sweep's time is
    // -inf, its stop inf and its start nan, in the order of the command.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    ASSERT_EQ(vq4210_setSweep(0, nan, inf, -inf, VQ4210_SOURCE_INT, VQ4210_OFF, VQ4210_SWEEP_LINEAR, VQ4210_SWEEP_UP),
              0);
    ASSERT_EQ(vq4210_setBurst(0, VQ4210_BURST_NCYCLE, inf, VQ4210_SOURCE_INT, nan, VQ4210_EDGE_RISE, 1, 0), 0);
    // Modulation is checked here as well; its state command goes first, which is why three calls
    // give four writes.
    ASSERT_EQ(vq4210_setModulation(1, VQ4210_MOD_FM, 0.0, nan, -inf, 0, 0), 0);
    EXPECT_THAT(fake.Writes(),
                ElementsAre("C1:SWWV STATE,ON,TIME,-inf,STOP,inf,START,nan,TRSR,INT,TRMD,OFF,SWMD,LINE,DIR,UP\r",
                            "C1:BTWV STATE,ON,GATE_NCYC,NCYC,STPS,inf,PRD,nan,TRSR,INT,TRMD,RISE,TIME,1\r",
                            "C2:MDWV STATE,ON\r", "C2:MDWV FM,FRQ,nan,DEVI,-inf,MDSP,SINE,SRC,INT\r"));
}

}  // namespace
}  // namespace vq::test
