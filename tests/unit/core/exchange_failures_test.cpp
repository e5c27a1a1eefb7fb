// The functions that make several exchanges: whichever exchange fails, every
// exchange still takes place with the same bytes, and the first failure is
// the result, never success.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "driver_test.h"
#include "vq4210-4220.h"

namespace vq::test {
namespace {

using namespace visa;

const std::string kWaveformReply = "C1:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0\n";
const std::string kOutputReply = "C1:OUTP ON,LOAD,HZ,PLRT,NOR\n";

// The count constructor is needed because the payload is all zero bytes, which a string literal
// would end at. Its 32768 bytes are two for each of the 16384 points.
std::string RecallReply() { return "WVDT M50,WVNM,w,WAVEDATA," + std::string(32768, '\0') + "\n"; }

// One public function with fixed arguments. The replies come from a function, so each run gets its
// own list and can alter a status without affecting the next.
struct Function {
    const char *name;
    std::function<int()> call;
    std::function<std::vector<FakeVisa::Reply>()> replies;  // what an instrument answers
};

// The table is built once and returned by reference. The output variables are static because the
// lambdas write to them long after this function has returned.
const std::vector<Function> &Functions() {
    static std::vector<int> points(VQ4210_ARB_POINTS);
    static int function, state;
    static double freq, ampl, offset, phase, duty;
    static const std::vector<Function> functions = {
        {"SendSetup", [] { return vq4210_SendSetup(0, 1, 1e3, 4.0, 0.0, 0.0, 50.0, 1); },
         [] { return std::vector<FakeVisa::Reply>{}; }},
        {"setModulation", [] { return vq4210_setModulation(0, VQ4210_MOD_FM, 0.0, 1e3, 50.0, 0, 0); },
         [] { return std::vector<FakeVisa::Reply>{}; }},
        {"Setup", [] { return vq4210_Setup(0, &function, &freq, &ampl, &offset, &phase, &duty, &state); },
         [] {
             // The order matters: the first query reads the waveform reply and the second the
             // output reply.
             return std::vector<FakeVisa::Reply>{{kWaveformReply, VI_SUCCESS}, {kOutputReply, VI_SUCCESS}};
         }},
        {"ArbRecall", [] { return vq4210_ArbRecall(1, points.data()); },
         [] {
             return std::vector<FakeVisa::Reply>{{RecallReply(), VI_SUCCESS}};
         }},
    };
    return functions;
}

class ExchangeFailures : public DriverTest {
protected:
    // Runs `function` with the k-th write failing (writes: -1 none) and the
    // reads delivering `replies`; returns its result and the bytes written.
    std::pair<int, std::vector<std::string>> Run(const Function &function, int failing_write, ViStatus write_status,
                                                 const std::vector<FakeVisa::Reply> &replies) {
        // Clearing comes first, so the writes returned below belong to this run alone.
        fake.ClearCalls();
        // Answers are used in order, so writes before the failing one need a success queued. For
        // failing_write 1 that is one success and then the error; for -1 the loop queues nothing.
        for (int k = 0; k <= failing_write; ++k) fake.Answer("viWrite", k == failing_write ? write_status : VI_SUCCESS);
        for (const FakeVisa::Reply &reply : replies) fake.QueueReply(reply.bytes, reply.status);
        const int result = function.call();
        return {result, fake.Writes()};
    }
};

TEST_F(ExchangeFailures, TheFirstFailureIsTheResultAndEveryExchangeStillTakesPlace) {
    ASSERT_EQ(Connect(), 0);
    // Each row fails a write, a read or both, counted from 0. The Setup row with both expects
    // VI_ERROR_IO from write 0, not the later timeout of read 1: the earliest failure is kept.
    const struct {
        const char *function;
        int failing_write;  // -1: no write fails
        ViStatus write_status;
        int failing_read;  // -1: no read fails
        ViStatus read_status;
        ViStatus result;
    } cases[] = {
        {"SendSetup", 0, VI_ERROR_TMO, -1, 0, VI_ERROR_TMO},
        {"SendSetup", 1, VI_ERROR_IO, -1, 0, VI_ERROR_IO},
        {"setModulation", 0, VI_ERROR_TMO, -1, 0, VI_ERROR_TMO},
        {"setModulation", 1, VI_ERROR_IO, -1, 0, VI_ERROR_IO},
        {"Setup", 0, VI_ERROR_TMO, -1, 0, VI_ERROR_TMO},
        {"Setup", -1, 0, 0, VI_ERROR_TMO, VI_ERROR_TMO},
        {"Setup", -1, 0, 0, VI_ERROR_IO, VI_ERROR_IO},
        {"Setup", 1, VI_ERROR_CONN_LOST, -1, 0, VI_ERROR_CONN_LOST},
        {"Setup", -1, 0, 1, VI_ERROR_TMO, VI_ERROR_TMO},
        {"Setup", 0, VI_ERROR_IO, 1, VI_ERROR_TMO, VI_ERROR_IO},
        {"ArbRecall", 0, VI_ERROR_TMO, -1, 0, VI_ERROR_TMO},
        {"ArbRecall", -1, 0, 0, VI_ERROR_CONN_LOST, VI_ERROR_CONN_LOST},
    };
    for (const auto &c : cases) {
        // Names are compared as text, and the result of the search is dereferenced directly, so
        // each name in the cases must also be in Functions().
        const Function &function = *std::find_if(Functions().begin(), Functions().end(),
                                                 [&](const Function &f) { return f.name == std::string(c.function); });
        // A run without failures gives the reference bytes, and shows that the function succeeds
        // with these replies before anything is made to fail.
        const auto [clean_result, clean_writes] = Run(function, -1, VI_SUCCESS, function.replies());
        ASSERT_EQ(clean_result, VI_SUCCESS) << c.function;
        std::vector<FakeVisa::Reply> replies = function.replies();
        // Only the status changes; the reply's bytes stay valid. A function that judged by the
        // bytes alone would wrongly report success.
        if (c.failing_read >= 0) replies[static_cast<std::size_t>(c.failing_read)].status = c.read_status;
        const auto [result, writes] = Run(function, c.failing_write, c.write_status, replies);
        EXPECT_EQ(result, c.result) << c.function << " write " << c.failing_write << " read " << c.failing_read;
        // Equal writes prove that the exchanges after the failure were still made, and with
        // unchanged commands.
        EXPECT_EQ(writes, clean_writes) << c.function << " sends the same bytes";
    }
}

}  // namespace
}  // namespace vq::test
