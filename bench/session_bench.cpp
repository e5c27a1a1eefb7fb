// The cost of a call through the session API beside the same call through
// the 19 functions and on the connection directly, without lock or guard,
// against a backend that does nothing: what the handle lookup, the lock and
// the exception barrier add.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "api/facade.h"
#include "bench_support.h"
#include "vq4210-4220.h"
#include "vq42xx.h"
#include "waveform/waveform.h"

namespace {

using vq::bench::HeapAllocations;

vq42xx_session OpenScriptedSession() {
    vq::bench::ConnectToScriptedVisa();
    static vq42xx_session session = 0;
    if (session == 0 && vq42xx_open(nullptr, "@fake", &session) != VQ42XX_SUCCESS) std::abort();
    return session;
}

// Runs `body` once per iteration; reports its heap allocations per call.
template <typename Body>
void Measure(benchmark::State &state, Body body) {
    const std::size_t before = HeapAllocations();
    for (auto _ : state) benchmark::DoNotOptimize(body());
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(HeapAllocations() - before), benchmark::Counter::kAvgIterations);
}

// The replies of a read-back of channel 1: the waveform, then the output.
std::vector<std::string> ReadBackReplies() {
    return {"C1:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0\n", "C1:OUTP ON,LOAD,HZ,PLRT,NOR\n"};
}

void BM_MainFreq_Connection(benchmark::State &state) {
    vq::bench::ConnectToScriptedVisa();
    vq::Connection &connection = vq::DefaultConnection();
    Measure(state, [&] { return vq::waveform::MainFreq(connection, 0, 1000.0); });
}
BENCHMARK(BM_MainFreq_Connection);

void BM_MainFreq_Function(benchmark::State &state) {
    vq::bench::ConnectToScriptedVisa();
    Measure(state, [] { return vq4210_MainFreq(0, 1000.0); });
}
BENCHMARK(BM_MainFreq_Function);

void BM_MainFreq_Session(benchmark::State &state) {
    const vq42xx_session session = OpenScriptedSession();
    Measure(state, [session] { return vq42xx_MainFreq(session, 0, 1000.0); });
}
BENCHMARK(BM_MainFreq_Session);

void BM_Setup_Function(benchmark::State &state) {
    vq::bench::ConnectToScriptedVisa();
    vq::bench::SetScriptedReplies(ReadBackReplies());
    int wave, output;
    double freq, ampl, offset, phase, duty;
    Measure(state, [&] { return vq4210_Setup(0, &wave, &freq, &ampl, &offset, &phase, &duty, &output); });
}
BENCHMARK(BM_Setup_Function);

void BM_Setup_Session(benchmark::State &state) {
    const vq42xx_session session = OpenScriptedSession();
    vq::bench::SetScriptedReplies(ReadBackReplies());
    int wave, output;
    double freq, ampl, offset, phase, duty;
    Measure(state, [&] { return vq42xx_Setup(session, 0, &wave, &freq, &ampl, &offset, &phase, &duty, &output); });
}
BENCHMARK(BM_Setup_Session);

}  // namespace
