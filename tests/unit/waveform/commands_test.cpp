/*
 * Checks what the waveform commands send and what they refuse, by calling the driver's C functions
 * against a fake that records its calls. Two tables hold most of the cases: one pairs a bad call
 * with its negative code, the other a good call with the texts it writes. The tests that walk them
 * clear the record before each row, then compare both the result and the record. The first fixture
 * connects before its tests, because the upper frequency limit depends on the connected model. The
 * second leaves connecting to the test, so the limit can be observed before and after.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "driver_test.h"

namespace vq::test {
namespace {

using namespace visa;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The nearest double under `value`: Below(0.004) misses the lower amplitude limit by a single
// representable step. This pins the limit more tightly than a round number such as 0.0039 would.
double Below(double value) { return std::nextafter(value, -kInf); }
// The same step upwards. Above(50e6) is refused in kRefused while 50e6 itself is accepted in
// kCommands, so the two rows together fix the limit to one exact double.
double Above(double value) { return std::nextafter(value, kInf); }

// Gives its tests a connected device, without which the rows that expect an accepted frequency
// would be refused.
class WaveformCommands : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so a failed connection is
        // reported once and not as a long list of wrong codes.
        ASSERT_EQ(Connect(), 0);  // a VQ4220: ceiling 50 MHz
    }
};

// One call that must be refused. The rows step just outside these inclusive ranges: frequency 1e-6
// to the ceiling, amplitude 0.004 to 20 (from 0.0005 for noise, wave 4), offset -10 to 10, phase 0
// to 360. Symmetry is 20 to 80 in MainSym but 0 to 100 in SendSetup, so 0 is refused by the one
// and accepted by the other.
struct RefusedCase {
    const char *what;
    // A lambda without captures converts to this plain pointer. The driver is called when the test
    // invokes it, not while the table is built, so the connection made in SetUp is already there.
    int (*call)();
    // Names the refused argument. In SendSetup it is the argument's position, from -1 for the
    // channel to -8 for the state. MainAmplitude and MainOffset do not refuse a wave number, so
    // their third argument gives -2.
    int code;
};

// Every bound of every function just outside, NaN and infinities, and several
// bad arguments at once, where the first in check order wins.
const RefusedCase kRefused[] = {
    {"ConfigMain channel -1", [] { return vq4210_ConfigMain(-1, 0); }, -1},
    {"ConfigMain channel 2 and func 7", [] { return vq4210_ConfigMain(2, 7); }, -1},
    {"ConfigMain func -1", [] { return vq4210_ConfigMain(0, -1); }, -2},
    {"ConfigMain func 7", [] { return vq4210_ConfigMain(1, 7); }, -2},

    {"MainFreq channel 2 and NaN", [] { return vq4210_MainFreq(2, kNaN); }, -1},
    {"MainFreq 0", [] { return vq4210_MainFreq(0, 0.0); }, -2},
    {"MainFreq below 1e-6", [] { return vq4210_MainFreq(0, Below(1e-6)); }, -2},
    {"MainFreq negative", [] { return vq4210_MainFreq(0, -1000.0); }, -2},
    {"MainFreq above the ceiling", [] { return vq4210_MainFreq(1, Above(50e6)); }, -2},
    {"MainFreq NaN", [] { return vq4210_MainFreq(0, kNaN); }, -2},
    {"MainFreq +inf", [] { return vq4210_MainFreq(0, kInf); }, -2},
    {"MainFreq -inf", [] { return vq4210_MainFreq(0, -kInf); }, -2},

    {"MainAmplitude channel -1", [] { return vq4210_MainAmplitude(-1, 0, 50.0); }, -1},
    {"MainAmplitude 50 V is -2, wave has no code", [] { return vq4210_MainAmplitude(0, 0, 50.0); }, -2},
    {"MainAmplitude below 0.004", [] { return vq4210_MainAmplitude(0, 0, Below(0.004)); }, -2},
    {"MainAmplitude 0.001 for a sine", [] { return vq4210_MainAmplitude(0, 0, 0.001); }, -2},
    {"MainAmplitude 0.001 for wave 9", [] { return vq4210_MainAmplitude(0, 9, 0.001); }, -2},
    {"MainAmplitude noise below 0.0005", [] { return vq4210_MainAmplitude(0, 4, Below(0.0005)); }, -2},
    {"MainAmplitude noise above 20", [] { return vq4210_MainAmplitude(0, 4, Above(20.0)); }, -2},
    {"MainAmplitude above 20", [] { return vq4210_MainAmplitude(1, 2, Above(20.0)); }, -2},
    {"MainAmplitude NaN", [] { return vq4210_MainAmplitude(0, 0, kNaN); }, -2},

    {"MainOffset channel 2", [] { return vq4210_MainOffset(2, 0, 0.0); }, -1},
    {"MainOffset 10.5", [] { return vq4210_MainOffset(0, 0, 10.5); }, -2},
    {"MainOffset below -10", [] { return vq4210_MainOffset(0, 0, Below(-10.0)); }, -2},
    {"MainOffset noise mean above 10", [] { return vq4210_MainOffset(1, 4, Above(10.0)); }, -2},
    {"MainOffset -inf", [] { return vq4210_MainOffset(0, 0, -kInf); }, -2},
    {"MainOffset NaN", [] { return vq4210_MainOffset(0, 4, kNaN); }, -2},

    {"MainSym channel 2", [] { return vq4210_MainSym(2, 1, 50.0); }, -1},
    {"MainSym wave 0 and symetry 90", [] { return vq4210_MainSym(0, 0, 90.0); }, -2},
    {"MainSym wave 4", [] { return vq4210_MainSym(0, 4, 50.0); }, -2},
    {"MainSym wave 5", [] { return vq4210_MainSym(0, 5, 50.0); }, -2},
    {"MainSym wave 6", [] { return vq4210_MainSym(0, 6, 50.0); }, -2},
    {"MainSym 19.9", [] { return vq4210_MainSym(0, 1, 19.9); }, -3},
    {"MainSym 80.1", [] { return vq4210_MainSym(1, 2, 80.1); }, -3},
    {"MainSym 0, accepted only by SendSetup", [] { return vq4210_MainSym(0, 3, 0.0); }, -3},
    {"MainSym NaN", [] { return vq4210_MainSym(0, 3, kNaN); }, -3},

    {"MainPhase channel -1", [] { return vq4210_MainPhase(-1, 0.0); }, -1},
    {"MainPhase -0.5", [] { return vq4210_MainPhase(0, -0.5); }, -2},
    {"MainPhase 360.5", [] { return vq4210_MainPhase(0, 360.5); }, -2},
    {"MainPhase above 360", [] { return vq4210_MainPhase(0, Above(360.0)); }, -2},
    {"MainPhase +inf", [] { return vq4210_MainPhase(1, kInf); }, -2},
    {"MainPhase NaN", [] { return vq4210_MainPhase(0, kNaN); }, -2},

    {"MainOut channel 2 and output 2", [] { return vq4210_MainOut(2, 2); }, -1},
    {"MainOut output -1", [] { return vq4210_MainOut(0, -1); }, -2},
    {"MainOut output 2", [] { return vq4210_MainOut(0, 2); }, -2},

    {"SendSetup every argument bad", [] { return vq4210_SendSetup(2, 7, kNaN, kNaN, kNaN, kNaN, kNaN, 2); }, -1},
    {"SendSetup channel 2 and state 2", [] { return vq4210_SendSetup(2, 0, 1000, 4, 0, 0, 50, 2); }, -1},
    {"SendSetup func -1", [] { return vq4210_SendSetup(0, -1, 1000, 4, 0, 0, 50, 0); }, -2},
    {"SendSetup func 7", [] { return vq4210_SendSetup(0, 7, 1000, 4, 0, 0, 50, 0); }, -2},
    {"SendSetup DC with freq 0", [] { return vq4210_SendSetup(0, 6, 0.0, 4, 0, 0, 50, 0); }, -3},
    {"SendSetup freq above the ceiling", [] { return vq4210_SendSetup(0, 0, Above(50e6), 4, 0, 0, 50, 0); }, -3},
    {"SendSetup freq NaN", [] { return vq4210_SendSetup(1, 4, kNaN, 4, 0, 0, 50, 0); }, -3},
    {"SendSetup sine ampl 0.001", [] { return vq4210_SendSetup(0, 0, 1000, 0.001, 0, 0, 50, 0); }, -4},
    {"SendSetup noise ampl below 0.0005", [] { return vq4210_SendSetup(0, 4, 1000, Below(0.0005), 0, 0, 50, 0); }, -4},
    {"SendSetup ampl above 20", [] { return vq4210_SendSetup(0, 1, 1000, Above(20.0), 0, 0, 50, 0); }, -4},
    {"SendSetup offset 10.5", [] { return vq4210_SendSetup(0, 0, 1000, 4, 10.5, 0, 50, 0); }, -5},
    {"SendSetup offset -inf", [] { return vq4210_SendSetup(0, 4, 1000, 4, -kInf, 0, 50, 0); }, -5},
    {"SendSetup phase 360.5", [] { return vq4210_SendSetup(0, 0, 1000, 4, 0, 360.5, 50, 0); }, -6},
    {"SendSetup phase below 0", [] { return vq4210_SendSetup(0, 6, 1000, 4, 0, -0.5, 50, 0); }, -6},
    {"SendSetup sine duty 100.5", [] { return vq4210_SendSetup(0, 0, 1000, 4, 0, 0, 100.5, 0); }, -7},
    {"SendSetup duty -1", [] { return vq4210_SendSetup(0, 1, 1000, 4, 0, 0, -1.0, 0); }, -7},
    {"SendSetup duty NaN", [] { return vq4210_SendSetup(0, 2, 1000, 4, 0, 0, kNaN, 0); }, -7},
    {"SendSetup state 2 after all others passed", [] { return vq4210_SendSetup(0, 0, 1000, 4, 0, 0, 50, 2); }, -8},
    {"SendSetup state -1", [] { return vq4210_SendSetup(1, 3, 1000, 4, 0, 0, 50, -1); }, -8},

    {"Setup channel 2",
     [] {
         // Real variables stand behind all seven outputs, which leaves the channel as the one
         // reason for a refusal. Sharing `i` and `d` between outputs does no harm, as their values
         // are not looked at.
         int i = 0;
         double d = 0.0;
         return vq4210_Setup(2, &i, &d, &d, &d, &d, &d, &i);
     },
     -1},
    {"Setup channel -1",
     [] {
         // Valid outputs again, this time with the channel below its range.
         int i = 0;
         double d = 0.0;
         return vq4210_Setup(-1, &i, &d, &d, &d, &d, &d, &i);
     },
     -1},
};

// Checks come before any traffic: a refused call must not leave the device with half a command.
// EXPECT, unlike ASSERT, lets the loop go on after a wrong row, and `what` then tells which row it
// was.
TEST_F(WaveformCommands, ARefusedArgumentReturnsItsCodeAndSendsNothing) {
    for (const RefusedCase &c : kRefused) {
        // Without this, one row that sent something would make the rows after it fail too.
        fake.ClearCalls();
        EXPECT_EQ(c.call(), c.code) << c.what;
        EXPECT_THAT(fake.calls(), IsEmpty()) << c.what;
    }
}

// One accepted call and the complete list of texts it must write, in order.
struct CommandCase {
    const char *what;
    int (*call)();
    // Compared whole, so the keyword, the six decimals and the presence or absence of a closing \r
    // are all part of the check. Wave 4 turns AMP into STDEV and OFST into MEAN, and other wave
    // numbers, even 9 or -3, keep the plain keys. Six decimals also explain the rows near zero:
    // -4e-7 rounds to zero and loses its sign, while -6e-7 rounds to -0.000001 and keeps it.
    std::vector<std::string> writes;
};

// The exact bytes, with the accepted bounds.
const CommandCase kCommands[] = {
    {"ConfigMain SINE", [] { return vq4210_ConfigMain(0, 0); }, {"C1:BSWV WVTP,SINE\r"}},
    {"ConfigMain PULSE", [] { return vq4210_ConfigMain(1, 3); }, {"C2:BSWV WVTP,PULSE\r"}},
    {"ConfigMain DC", [] { return vq4210_ConfigMain(0, 6); }, {"C1:BSWV WVTP,DC\r"}},

    {"MainFreq lowest", [] { return vq4210_MainFreq(0, 1e-6); }, {"C1:BSWV FRQ,0.000001\r"}},
    {"MainFreq the ceiling", [] { return vq4210_MainFreq(1, 50e6); }, {"C2:BSWV FRQ,50000000.000000\r"}},

    {"MainAmplitude noise lowest", [] { return vq4210_MainAmplitude(0, 4, 0.0005); }, {"C1:BSWV STDEV,0.000500\r"}},
    {"MainAmplitude noise 0.001", [] { return vq4210_MainAmplitude(1, 4, 0.001); }, {"C2:BSWV STDEV,0.001000\r"}},
    {"MainAmplitude noise 20", [] { return vq4210_MainAmplitude(0, 4, 20.0); }, {"C1:BSWV STDEV,20.000000\r"}},
    {"MainAmplitude lowest", [] { return vq4210_MainAmplitude(0, 0, 0.004); }, {"C1:BSWV AMP,0.004000\r"}},
    {"MainAmplitude 20", [] { return vq4210_MainAmplitude(1, 1, 20.0); }, {"C2:BSWV AMP,20.000000\r"}},
    {"MainAmplitude wave 9", [] { return vq4210_MainAmplitude(0, 9, 1.0); }, {"C1:BSWV AMP,1.000000\r"}},

    {"MainOffset noise mean -10", [] { return vq4210_MainOffset(0, 4, -10.0); }, {"C1:BSWV MEAN,-10.000000\r"}},
    {"MainOffset 10", [] { return vq4210_MainOffset(1, 0, 10.0); }, {"C2:BSWV OFST,10.000000\r"}},
    {"MainOffset wave -3", [] { return vq4210_MainOffset(0, -3, -10.0); }, {"C1:BSWV OFST,-10.000000\r"}},

    {"MainSym square 20", [] { return vq4210_MainSym(0, 1, 20.0); }, {"C1:BSWV DUTY,20.000000\r"}},
    {"MainSym ramp 80", [] { return vq4210_MainSym(1, 2, 80.0); }, {"C2:BSWV SYM,80.000000\r"}},
    {"MainSym pulse", [] { return vq4210_MainSym(0, 3, 33.3); }, {"C1:BSWV DUTY,33.300000\r"}},

    {"MainPhase 0", [] { return vq4210_MainPhase(0, 0.0); }, {"C1:BSWV PHSE,0.000000\r"}},
    {"MainPhase 360", [] { return vq4210_MainPhase(1, 360.0); }, {"C2:BSWV PHSE,360.000000\r"}},
    // Zero goes out without a sign, also as -0.0 or a negative that rounds to it.
    {"MainPhase -0", [] { return vq4210_MainPhase(0, -0.0); }, {"C1:BSWV PHSE,0.000000\r"}},
    {"MainOffset rounding to -0", [] { return vq4210_MainOffset(0, 0, -4e-7); }, {"C1:BSWV OFST,0.000000\r"}},
    {"MainOffset -0.000001", [] { return vq4210_MainOffset(1, 4, -6e-7); }, {"C2:BSWV MEAN,-0.000001\r"}},

    {"MainOut OFF", [] { return vq4210_MainOut(0, 0); }, {"C1:OUTP OFF\r"}},
    {"MainOut ON", [] { return vq4210_MainOut(1, 1); }, {"C2:OUTP ON\r"}},

    {"SendSetup SINE ends with the phase",
     [] { return vq4210_SendSetup(0, 0, 1000.0, 4.0, 0.0, 0.0, 90.0, 1); },
     {"C1:BSWV WVTP,SINE,FRQ,1000.000000,AMP,4.000000,OFST,0.000000,PHSE,0.000000", "C1:OUTP ON\r"}},
    {"SendSetup SQUARE, upper bounds and duty 0",
     [] { return vq4210_SendSetup(1, 1, 50e6, 20.0, 10.0, 360.0, 0.0, 0); },
     {"C2:BSWV WVTP,SQUARE,FRQ,50000000.000000,AMP,20.000000,OFST,10.000000,PHSE,360.000000,DUTY,0.000000\r",
      "C2:OUTP OFF\r"}},
    {"SendSetup -0 offset and phase",
     [] { return vq4210_SendSetup(0, 1, 1000.0, 4.0, -0.0, -0.0, 50.0, 1); },
     {"C1:BSWV WVTP,SQUARE,FRQ,1000.000000,AMP,4.000000,OFST,0.000000,PHSE,0.000000,DUTY,50.000000\r",
      "C1:OUTP ON\r"}},
    {"SendSetup RAMP sends SYM",
     [] { return vq4210_SendSetup(0, 2, 2000.0, 0.004, -10.0, 90.0, 100.0, 1); },
     {"C1:BSWV WVTP,RAMP,FRQ,2000.000000,AMP,0.004000,OFST,-10.000000,PHSE,90.000000,SYM,100.000000\r",
      "C1:OUTP ON\r"}},
    {"SendSetup PULSE sends DUTY",
     [] { return vq4210_SendSetup(0, 3, 1e-6, 1.0, 0.5, 0.0, 10.0, 0); },
     {"C1:BSWV WVTP,PULSE,FRQ,0.000001,AMP,1.000000,OFST,0.500000,PHSE,0.000000,DUTY,10.000000\r", "C1:OUTP OFF\r"}},
    {"SendSetup NOISE sends STDEV and MEAN",
     [] { return vq4210_SendSetup(1, 4, 1000.0, 0.001, -0.25, 45.0, 50.0, 1); },
     {"C2:BSWV WVTP,NOISE,FRQ,1000.000000,STDEV,0.001000,MEAN,-0.250000,PHSE,45.000000", "C2:OUTP ON\r"}},
    {"SendSetup noise lowest",
     [] { return vq4210_SendSetup(0, 4, 1000.0, 0.0005, 0.0, 0.0, 0.0, 0); },
     {"C1:BSWV WVTP,NOISE,FRQ,1000.000000,STDEV,0.000500,MEAN,0.000000,PHSE,0.000000", "C1:OUTP OFF\r"}},
    {"SendSetup ARB",
     [] { return vq4210_SendSetup(0, 5, 10.0, 2.0, 1.0, 180.0, 100.0, 1); },
     {"C1:BSWV WVTP,ARB,FRQ,10.000000,AMP,2.000000,OFST,1.000000,PHSE,180.000000", "C1:OUTP ON\r"}},
    {"SendSetup DC",
     [] { return vq4210_SendSetup(1, 6, 1e-6, 20.0, -10.0, 360.0, 10.0, 0); },
     {"C2:BSWV WVTP,DC,FRQ,0.000001,AMP,20.000000,OFST,-10.000000,PHSE,360.000000", "C2:OUTP OFF\r"}},
};

// Runs each row of kCommands. A new command or bound needs only a new row there.
TEST_F(WaveformCommands, SendExactlyTheirBytes) {
    for (const CommandCase &c : kCommands) {
        fake.ClearCalls();
        EXPECT_EQ(c.call(), VI_SUCCESS) << c.what;
        // Matches number and order as well as content, so an additional write fails the row just
        // as a missing one does.
        EXPECT_THAT(fake.Writes(), ElementsAreArray(c.writes)) << c.what;
    }
}

// MainPhase makes a single write, so the status given to the fake has to come back as it is, not
// turned into one of the small argument codes.
TEST_F(WaveformCommands, AFailedWriteIsReturnedUnchanged) {
    fake.Answer("viWrite", VI_ERROR_TMO);
    EXPECT_EQ(vq4210_MainPhase(0, 90.0), VI_ERROR_TMO);
}

// Uses the call record, not just the writes, because the pause shows up only there, and its place
// between the writes matters as much as its length.
TEST_F(WaveformCommands, SendSetupPausesHalfASecondBetweenItsTwoWrites) {
    EXPECT_EQ(vq4210_SendSetup(0, 1, 1000.0, 4.0, 0.0, 0.0, 50.0, 1), VI_SUCCESS);
    // The second number is the byte count: 92 for the SQUARE text with its \r, 11 for "C1:OUTP
    // ON\r". Any change to the format or the number of decimals changes the first.
    EXPECT_THAT(fake.CallTexts(), ElementsAre("viWrite(500, 92)", "Delay(0.5)", "viWrite(500, 11)"));
}

// The result is the first error in order of sending. If the setup write fails with
// VI_ERROR_CONN_LOST and the output write with VI_ERROR_TMO, the former is returned. If neither
// fails, the output write's status is returned, including a positive completion code such as
// VI_SUCCESS_MAX_CNT.
TEST_F(WaveformCommands, SendSetupSendsTheOutputWriteWhateverTheSetupWriteReturned) {
    const struct {
        ViStatus setup_write, output_write, result;
    } cases[] = {
        {VI_ERROR_TMO, VI_SUCCESS, VI_ERROR_TMO},
        {VI_SUCCESS, VI_ERROR_IO, VI_ERROR_IO},
        {VI_ERROR_CONN_LOST, VI_ERROR_TMO, VI_ERROR_CONN_LOST},
        {VI_SUCCESS, VI_SUCCESS_MAX_CNT, VI_SUCCESS_MAX_CNT},
    };
    for (const auto &c : cases) {
        fake.ClearCalls();
        // The order of these two lines decides which write gets which status.
        fake.Answer("viWrite", c.setup_write);
        fake.Answer("viWrite", c.output_write);
        EXPECT_EQ(vq4210_SendSetup(0, 0, 1000.0, 4.0, 0.0, 0.0, 50.0, 0), c.result) << c.setup_write;
        // Checked in every row: even after a failed setup write the output command must still go
        // out, so that a request to switch off is not lost.
        EXPECT_THAT(fake.Writes(), ElementsAre(::testing::StartsWith("C1:BSWV WVTP,SINE,"), "C1:OUTP OFF\r"));
    }
}

// Adds no SetUp of its own, so its tests choose when to connect and as which model.
class WaveformCeiling : public DriverTest {};

TEST_F(WaveformCeiling, BeforeInitEveryFrequencyIsRefused) {
    EXPECT_EQ(vq4210_MainFreq(0, 1000.0), -2);
    // 1e-6 is the lowest frequency accepted once connected. Its refusal here shows that without a
    // connection the accepted range is empty, not merely smaller.
    EXPECT_EQ(vq4210_MainFreq(0, 1e-6), -2);
    // The same refusal carries -3 here, since frequency is the third argument of SendSetup and the
    // second of MainFreq.
    EXPECT_EQ(vq4210_SendSetup(0, 0, 1000.0, 4.0, 0.0, 0.0, 50.0, 0), -3);
    EXPECT_THAT(fake.calls(), IsEmpty());
}

TEST_F(WaveformCeiling, TheVQ4210StopsAt25MHz) {
    // The model field of this identity reply selects the lower ceiling; the default reply of
    // Connect() leads to 50 MHz.
    ASSERT_EQ(Connect("VQ Instruments,VQ4210,SN0001,1.0\n"), 0);
    EXPECT_EQ(vq4210_MainFreq(0, 25e6), VI_SUCCESS);
    EXPECT_EQ(vq4210_MainFreq(0, Above(25e6)), -2);
    EXPECT_EQ(vq4210_SendSetup(0, 0, Above(25e6), 4.0, 0.0, 0.0, 50.0, 0), -3);
    // One write for three calls: the limit itself passes, and the two calls one step above it
    // leave no trace.
    EXPECT_THAT(fake.Writes(), ElementsAre("C1:BSWV FRQ,25000000.000000\r"));
}

}  // namespace
}  // namespace vq::test
