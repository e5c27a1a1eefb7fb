// The VISA layer's traffic observer, watching the driver talk to the
// simulated instrument.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration_sim.h"
#include "visa/visa.h"
#include "vq4210-4220.h"

namespace vq::test {
namespace {

using namespace visa;
using ::testing::ElementsAre;

// One transfer as the observer reports it. The session is kept because the observer is installed
// for the VISA layer as a whole, not for one session.
struct Seen {
    Transfer transfer;
    ViSession session;
    std::string bytes;
    ViStatus status;

    bool operator==(const Seen &) const = default;
};

// The handler is given no context pointer, so the transfers go to a variable of the file, which
// SetUp empties before each test.
std::vector<Seen> seen;

void Record(Transfer transfer, ViSession session, const unsigned char *bytes, ViUInt32 count, ViStatus status) {
    seen.push_back({transfer, session, std::string(reinterpret_cast<const char *>(bytes), count), status});
}

class SimTrace : public SimIntegration {
protected:
    void SetUp() override {
        // The base class connects before the observer is installed, so the traffic of the default
        // connection is not in seen.
        SimIntegration::SetUp();
        seen.clear();
        ASSERT_EQ(SetTraceHandler(Record), nullptr);
    }

    void TearDown() override {
        // Removed before the base class closes the driver, so the closing is not observed.
        SetTraceHandler(nullptr);
        SimIntegration::TearDown();
    }
};

TEST_F(SimTrace, SeesEveryWriteAndReadWithItsSessionBytesAndStatus) {
    ASSERT_EQ(Connect("@sim:VQ4210"), 0);
    ASSERT_EQ(vq4210_MainOut(VQ4210_CHANNEL_2, VQ4210_ON), 0);
    int function = 0, state = 0;
    double freq = 0, ampl = 0, offset = 0, phase = 0, duty = 0;
    ASSERT_EQ(vq4210_Setup(VQ4210_CHANNEL_2, &function, &freq, &ampl, &offset, &phase, &duty, &state), 0);
    // Connecting makes three transfers, MainOut one and the two queries of Setup four, eight in
    // all. The size is asserted first because the next line reads seen[0].
    ASSERT_EQ(seen.size(), 8u);
    const ViSession session = seen[0].session;
    EXPECT_NE(session, VI_NULL);
    // The identification goes out with line feeds at the end, the channel commands with carriage
    // returns.
    EXPECT_THAT(seen, ElementsAre(Seen{Transfer::Write, session, "\n", VI_SUCCESS},
                                  Seen{Transfer::Write, session, "*IDN?\n", VI_SUCCESS},
                                  Seen{Transfer::Read, session, "VQ Instruments,VQ4210,SIM0001,1.0\n", VI_SUCCESS},
                                  Seen{Transfer::Write, session, "C2:OUTP ON\r", VI_SUCCESS},
                                  Seen{Transfer::Write, session, "C2:BSWV?\r", VI_SUCCESS},
                                  Seen{Transfer::Read, session, "C2:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0\n",
                                       VI_SUCCESS},
                                  Seen{Transfer::Write, session, "C2:OUTP?\r", VI_SUCCESS},
                                  Seen{Transfer::Read, session, "C2:OUTP ON,LOAD,HZ,PLRT,NOR\n", VI_SUCCESS}));
}

TEST_F(SimTrace, SeesBlocksWholeAndFailuresWithTheirStatus) {
    std::vector<int> points(VQ4210_ARB_POINTS, 0);
    char name[] = "w";
    ASSERT_EQ(vq4210_ArbStores(1, name, 1, 1, 0, points.data()), 0);
    const std::string header =
        "WVDT M50,WVNM,w,TYPE,5,LENGTH,32KB,FREQ,1.000000,AMPL,1.000000,OFST,0.000000,PHASE,0.0,WAVEDATA,";
    // With at(), an empty record throws and fails the test instead of reading past the end.
    EXPECT_THAT(seen, ElementsAre(Seen{Transfer::Write, seen.at(0).session,
                                       header + std::string(2 * VQ4210_ARB_POINTS, '\0'), VI_SUCCESS}));

    vq4210_close();
    seen.clear();
    // With the driver closed the command is still formed and passed to the write, on the null
    // session, so the observer sees the whole command with its failure.
    EXPECT_EQ(vq4210_trigBurst(VQ4210_CHANNEL_1), VI_ERROR_INV_OBJECT);
    EXPECT_THAT(seen, ElementsAre(Seen{Transfer::Write, VI_NULL, "C1:BTWV MTRIG,ON\r", VI_ERROR_INV_OBJECT}));

    SetTraceHandler(nullptr);
    ASSERT_EQ(Connect("@sim"), 0);
    // The one entry is the failed write above. A connection that was observed would have added its
    // identification.
    EXPECT_EQ(seen.size(), 1u) << "nothing is seen once the observer is removed";
}

}  // namespace
}  // namespace vq::test
