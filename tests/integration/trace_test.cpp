// The session API's trace, watching sessions talk to the simulated
// instruments: every write and read of the session as it happens, with its
// bytes and status, and nothing of other sessions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator.h"
#include "vq4210-4220.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The order of the models sets the serials: the VQ4220, listed first, answers as SIM0001 and the
// VQ4210 as SIM0002. The two resource strings below rely on it.
constexpr char kTwoInstruments[] = "@sim:VQ4220,VQ4210";
constexpr char kFirst[] = "USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR";
constexpr char kSecond[] = "USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR";

struct Seen {
    int direction;
    std::string bytes;
    int status;

    bool operator==(const Seen &) const = default;
};

// The context is the vector that the test passed to vq42xx_set_trace. The bytes are copied by
// their count, since a waveform block holds zero bytes that would end a C string.
void VQ42XX_CALL Record(void *context, int direction, const char *bytes, size_t count, int status) {
    static_cast<std::vector<Seen> *>(context)->push_back({direction, std::string(bytes, count), status});
}

// Two sessions, one to each simulated instrument; the default connection of
// the fixture is closed, so that the first instrument is free.
class SessionTrace : public SimIntegration {
protected:
    void SetUp() override {
        SimIntegration::SetUp();
        vq4210_close();
        ASSERT_EQ(vq42xx_open(kFirst, kTwoInstruments, &first), VQ42XX_SUCCESS);
        ASSERT_EQ(vq42xx_open(kSecond, kTwoInstruments, &second), VQ42XX_SUCCESS);
    }

    // The sessions are closed before the base class resets the instruments and checks their
    // errors. A handle that is still 0 because set-up stopped early is passed to vq42xx_close too,
    // and the result is ignored.
    void TearDown() override {
        vq42xx_close(first);
        vq42xx_close(second);
        SimIntegration::TearDown();
    }

    vq42xx_session first = 0, second = 0;
    std::vector<Seen> seen;
};

TEST_F(SessionTrace, SeesEveryWriteAndReadOfItsSessionAlone) {
    ASSERT_EQ(vq42xx_set_trace(first, Record, &seen), VQ42XX_SUCCESS);
    // The untraced session writes first. If its traffic leaked into the trace, seen would begin
    // with C1:OUTP ON.
    ASSERT_EQ(vq42xx_MainOut(second, VQ4210_CHANNEL_1, VQ4210_ON), VQ42XX_SUCCESS);
    ASSERT_EQ(vq42xx_MainOut(first, VQ4210_CHANNEL_2, VQ4210_ON), VQ42XX_SUCCESS);
    int function = 0, state = 0;
    double freq = 0, ampl = 0, offset = 0, phase = 0, duty = 0;
    // Setup asks for the basic wave and then for the output, which makes four of the five entries
    // expected below.
    ASSERT_EQ(vq42xx_Setup(first, VQ4210_CHANNEL_2, &function, &freq, &ampl, &offset, &phase, &duty, &state), 0);
    EXPECT_THAT(seen, ElementsAre(Seen{VQ42XX_TRACE_WRITE, "C2:OUTP ON\r", VQ42XX_SUCCESS},
                                  Seen{VQ42XX_TRACE_WRITE, "C2:BSWV?\r", VQ42XX_SUCCESS},
                                  Seen{VQ42XX_TRACE_READ, "C2:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0\n",
                                       VQ42XX_SUCCESS},
                                  Seen{VQ42XX_TRACE_WRITE, "C2:OUTP?\r", VQ42XX_SUCCESS},
                                  Seen{VQ42XX_TRACE_READ, "C2:OUTP ON,LOAD,HZ,PLRT,NOR\n", VQ42XX_SUCCESS}));
}

TEST_F(SessionTrace, SeesBlocksWholeAndFailuresWithTheirStatusUntilRemoved) {
    ASSERT_EQ(vq42xx_set_trace(second, Record, &seen), VQ42XX_SUCCESS);
    const std::vector<int> points(VQ4210_ARB_POINTS, 0);
    ASSERT_EQ(vq42xx_ArbStores(second, 1, "w", 1, 1, 0, points.data()), VQ42XX_SUCCESS);
    const std::string header =
        "WVDT M50,WVNM,w,TYPE,5,LENGTH,32KB,FREQ,1.000000,AMPL,1.000000,OFST,0.000000,PHASE,0.0,WAVEDATA,";
    // Each point takes two bytes, and all points are 0, so the data is twice as many zero bytes as
    // there are points. Header and data must arrive as one write.
    ASSERT_THAT(
        seen, ElementsAre(Seen{VQ42XX_TRACE_WRITE, header + std::string(2 * VQ4210_ARB_POINTS, '\0'), VQ42XX_SUCCESS}));

    seen.clear();
    char reply[64];
    std::size_t length = 0;
    // The write succeeds and only the read after it times out, so the trace holds a successful
    // write followed by an empty read with the timeout status.
    EXPECT_EQ(vq42xx_query(second, "C1:OUTP ON\r", reply, sizeof reply, &length), VQ42XX_ERROR_TMO)
        << "a command that is no query has no reply";
    EXPECT_THAT(seen, ElementsAre(Seen{VQ42XX_TRACE_WRITE, "C1:OUTP ON\r", VQ42XX_SUCCESS},
                                  Seen{VQ42XX_TRACE_READ, "", VQ42XX_ERROR_TMO}));

    seen.clear();
    // A null handler removes the trace. The trigger sent next still succeeds but must leave seen
    // empty.
    ASSERT_EQ(vq42xx_set_trace(second, nullptr, nullptr), VQ42XX_SUCCESS);
    ASSERT_EQ(vq42xx_trigBurst(second, VQ4210_CHANNEL_1), VQ42XX_SUCCESS);
    EXPECT_THAT(seen, IsEmpty()) << "nothing is seen once the handler is removed";
    // Handle 0 belongs to no open session, so there is nothing to attach the handler to.
    EXPECT_EQ(vq42xx_set_trace(0, Record, &seen), VQ42XX_ERROR_INV_OBJECT);
}

}  // namespace
}  // namespace vq::test
