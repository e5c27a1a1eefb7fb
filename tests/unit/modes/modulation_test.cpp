/*
 * Drives vq4210_setModulation against the fake VISA backend and checks the command texts it
 * writes, their order and the status it returns. The fixture connects first; each test then reads
 * what the fake recorded. An accepted call writes a state command followed by a parameter command,
 * OFF writes the state command alone, and a refused code writes nothing. The record lasts for a
 * whole test, so tables that compare writes clear it before each row.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "driver_test.h"
#include "vq4210-4220.h"

namespace vq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Modulation : public DriverTest {
protected:
    // The base set-up has to run before Connect(), and a failed connect ends the test before its
    // body. The refusal test expects an empty call record without clearing it, so connecting must
    // leave no calls recorded.
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_EQ(Connect(), 0);
    }
};

// arg, freqA and freqB hold distinct values throughout, so that a field filled
// from the wrong argument shows.
TEST_F(Modulation, EachTypeSendsTheStateThenItsParameterCommand) {
    // AM takes its depth and PM its deviation from arg, while FM takes its deviation from freqB
    // and FSK its second frequency. ASK and FSK carry no shape, so INT_MAX and INT_MIN there must
    // neither be refused nor show in the text.
    const struct {
        int channel, func;
        double arg, freqA, freqB;
        int shape, src;
        const char *state, *parameters;
    } cases[] = {
        {0, VQ4210_MOD_AM, 80.0, 1000.0, 7.0, VQ4210_SHAPE_SINE, VQ4210_SOURCE_INT, "C1:MDWV STATE,ON\r",
         "C1:MDWV AM,DEPTH,80.000000,FRQ,1000.000000,MDSP,SINE,SRC,INT\r"},
        {1, VQ4210_MOD_AM, 0.5, 2.25, 7.0, VQ4210_SHAPE_DNRAMP, VQ4210_SOURCE_MAN, "C2:MDWV STATE,ON\r",
         "C2:MDWV AM,DEPTH,0.500000,FRQ,2.250000,MDSP,DNRAMP,SRC,MAN\r"},
        {1, VQ4210_MOD_DSBAM, 3.0, 250.5, 7.0, VQ4210_SHAPE_SQUARE, VQ4210_SOURCE_EXT, "C2:MDWV STATE,ON\r",
         "C2:MDWV DSBAM,FRQ,250.500000,MDSP,SQUARE,SRC,EXT\r"},
        {0, VQ4210_MOD_ASK, 3.0, 50.0, 7.0, INT_MAX, VQ4210_SOURCE_MAN, "C1:MDWV STATE,ON\r",
         "C1:MDWV ASK,KFRQ,50.000000,SRC,MAN\r"},
        // The example call.
        {0, VQ4210_MOD_FM, 3.0, 1000.0, 50.0, VQ4210_SHAPE_SINE, VQ4210_SOURCE_EXT, "C1:MDWV STATE,ON\r",
         "C1:MDWV FM,FRQ,1000.000000,DEVI,50.000000,MDSP,SINE,SRC,EXT\r"},
        {1, VQ4210_MOD_FM, 3.0, -10.0, 6e7, VQ4210_SHAPE_NOISE, VQ4210_SOURCE_INT, "C2:MDWV STATE,ON\r",
         "C2:MDWV FM,FRQ,-10.000000,DEVI,60000000.000000,MDSP,NOISE,SRC,INT\r"},
        {1, VQ4210_MOD_FSK, 3.0, 100.0, 200.0, INT_MIN, VQ4210_SOURCE_INT, "C2:MDWV STATE,ON\r",
         "C2:MDWV FSK,KFRQ,100.000000,HFRQ,200.000000,SRC,INT\r"},
        {0, VQ4210_MOD_PM, 90.0, 10.0, 7.0, VQ4210_SHAPE_TRIANGLE, VQ4210_SOURCE_EXT, "C1:MDWV STATE,ON\r",
         "C1:MDWV PM,DEVI,90.000000,FRQ,10.000000,MDSP,TRIANGLE,SRC,EXT\r"},
        {1, VQ4210_MOD_PM, 1e-6, 1e8, 7.0, VQ4210_SHAPE_UPRAMP, VQ4210_SOURCE_MAN, "C2:MDWV STATE,ON\r",
         "C2:MDWV PM,DEVI,0.000001,FRQ,100000000.000000,MDSP,UPRAMP,SRC,MAN\r"},
        {0, VQ4210_MOD_PM, 180.0, 5.0, 7.0, VQ4210_SHAPE_ARB, VQ4210_SOURCE_INT, "C1:MDWV STATE,ON\r",
         "C1:MDWV PM,DEVI,180.000000,FRQ,5.000000,MDSP,ARB,SRC,INT\r"},
    };
    for (const auto &c : cases) {
        fake.ClearCalls();
        EXPECT_EQ(vq4210_setModulation(c.channel, c.func, c.arg, c.freqA, c.freqB, c.shape, c.src), 0) << c.parameters;
        EXPECT_THAT(fake.Writes(), ElementsAre(c.state, c.parameters));
    }
}

TEST_F(Modulation, OffSendsOnlyTheStateCommandAndLooksAtNothingElse) {
    // A positive completion code shows that the status of the write is handed back as it is, not
    // reduced to 0.
    fake.Answer("viWrite", visa::VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(vq4210_setModulation(1, VQ4210_MOD_OFF, 1e300, -1.0, 2.0, INT_MIN, INT_MAX), visa::VI_SUCCESS_MAX_CNT);
    EXPECT_THAT(fake.Writes(), ElementsAre("C2:MDWV STATE,OFF\r"));
}

TEST_F(Modulation, ACodeOutsideItsSetIsRefusedWithItsCodeBeforeAnythingIsSent) {
    // Checks run in the order channel, type, shape, source, and the first failure decides: DSBAM
    // with shape 7 and source 3 gives -3, not -4. FSK skips the shape, so 99 passes and source 3
    // gives -4.
    const struct {
        int channel, func, shape, src, code;
    } cases[] = {
        {2, VQ4210_MOD_OFF, 0, 0, -1},
        {-1, 9, 9, 9, -1},
        {0, 7, 0, 0, -2},
        {1, -1, 0, 0, -2},
        {0, VQ4210_MOD_AM, 7, 0, -3},
        {0, VQ4210_MOD_PM, -1, 0, -3},
        {0, VQ4210_MOD_DSBAM, 7, 3, -3},
        {0, VQ4210_MOD_FM, 0, 3, -4},
        {0, VQ4210_MOD_ASK, 0, -1, -4},
        {1, VQ4210_MOD_FSK, 99, 3, -4},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(vq4210_setModulation(c.channel, c.func, 1.0, 2.0, 3.0, c.shape, c.src), c.code)
            << c.channel << " " << c.func << " " << c.shape << " " << c.src;
    }
    EXPECT_THAT(fake.calls(), IsEmpty());
}

TEST_F(Modulation, TheParameterCommandGoesOutWhateverTheStateCommandReturned) {
    // The first failure wins: a time-out followed by an I/O error returns the time-out. After a
    // plain success the parameter command's status is returned, a completion code included.
    const struct {
        ViStatus state, parameters, result;
    } cases[] = {
        {visa::VI_ERROR_TMO, visa::VI_SUCCESS, visa::VI_ERROR_TMO},
        {visa::VI_SUCCESS, visa::VI_ERROR_IO, visa::VI_ERROR_IO},
        {visa::VI_ERROR_TMO, visa::VI_ERROR_IO, visa::VI_ERROR_TMO},
        {visa::VI_SUCCESS, visa::VI_SUCCESS_MAX_CNT, visa::VI_SUCCESS_MAX_CNT},
    };
    for (const auto &c : cases) {
        fake.ClearCalls();
        // Answers are used up in the order queued, the first by the state command and the second
        // by the parameter command.
        fake.Answer("viWrite", c.state);
        fake.Answer("viWrite", c.parameters);
        EXPECT_EQ(vq4210_setModulation(0, VQ4210_MOD_ASK, 0.0, 1.0, 0.0, 0, 0), c.result);
        EXPECT_EQ(fake.Writes().size(), 2u);
    }
}

TEST_F(Modulation, RealsOfAnyMagnitudeAreSentWhole) {
    // In fixed notation 1e300 takes 301 digits, a point and six decimals, 308 characters, so 400
    // leaves room for the closing zero.
    char huge[400];
    std::snprintf(huge, sizeof huge, "%f", 1e300);
    ASSERT_EQ(vq4210_setModulation(1, VQ4210_MOD_FM, 0.0, 1e300, -1e300, VQ4210_SHAPE_ARB, VQ4210_SOURCE_MAN), 0);
    EXPECT_THAT(fake.Writes(), ElementsAre("C2:MDWV STATE,ON\r", std::string("C2:MDWV FM,FRQ,") + huge + ",DEVI,-" +
                                                                     huge + ",MDSP,ARB,SRC,MAN\r"));
}

}  // namespace
}  // namespace vq::test
