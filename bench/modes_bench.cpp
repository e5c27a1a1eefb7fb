// The driver's own cost of configuring a modulation and a burst.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench_support.h"
#include "vq4210-4220.h"

namespace {

using vq::bench::HeapAllocations;

// Runs `call` against the quiet scripted backend; reports its heap allocations per call.
void Measure(benchmark::State &state, int (*call)()) {
    vq::bench::ConnectToScriptedVisa();
    const std::size_t before = HeapAllocations();
    for (auto _ : state) benchmark::DoNotOptimize(call());
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(HeapAllocations() - before), benchmark::Counter::kAvgIterations);
}

int SetModulationFM() {
    return vq4210_setModulation(0, VQ4210_MOD_FM, 0.0, 1000.0, 50.0, VQ4210_SHAPE_SINE, VQ4210_SOURCE_EXT);
}

int SetBurstNCycle() {
    return vq4210_setBurst(1, VQ4210_BURST_NCYCLE, 90.0, VQ4210_SOURCE_INT, 0.01, VQ4210_EDGE_RISE, 100, 0);
}

BENCHMARK_CAPTURE(Measure, setModulation_FM, SetModulationFM);
BENCHMARK_CAPTURE(Measure, setBurst_NCycle, SetBurstNCycle);

}  // namespace
