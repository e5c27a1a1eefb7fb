// The basic-waveform functions against a backend that does nothing: a single
// setting, the complete setup write (its pause returns at once) and the parse
// of a read-back reply beside its sscanf floor.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "bench_support.h"
#include "vq4210-4220.h"
#include "waveform/setup_reply.h"

namespace {

// Runs `body` once per iteration and reports its heap allocations per call.
template <typename Body>
void Measure(benchmark::State &state, Body body) {
    const std::size_t before = vq::bench::HeapAllocations();
    for (auto _ : state) body();
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(vq::bench::HeapAllocations() - before),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_MainFreq(benchmark::State &state) {
    vq::bench::ConnectToScriptedVisa();
    Measure(state, [] { benchmark::DoNotOptimize(vq4210_MainFreq(0, 1000.0)); });
}
BENCHMARK(BM_MainFreq);

void BM_SendSetup(benchmark::State &state) {
    vq::bench::ConnectToScriptedVisa();
    Measure(state, [] { benchmark::DoNotOptimize(vq4210_SendSetup(1, 3, 1000.0, 4.0, 0.5, 90.0, 25.0, 1)); });
}
BENCHMARK(BM_SendSetup);

// A pulse's reply with every key an instrument shows for it.
constexpr char kPulseReply[] =
    "C1:BSWV WVTP,PULSE,FRQ,1000HZ,PERI,0.001S,AMP,4V,OFST,0V,HLEV,2V,LLEV,-2V,DUTY,50,WIDTH,0.0005S,"
    "RISE,1e-08S,FALL,1e-08S,DLY,2.5e-06S,PHSE,90\n";

void BM_ParseSetupReply(benchmark::State &state) {
    std::array<char, 500> area{};
    std::memcpy(area.data(), kPulseReply, sizeof kPulseReply);
    Measure(state, [&area] {
        vq::waveform::SetupValues values;
        vq::waveform::ReadWaveformReply(area, values);
        benchmark::DoNotOptimize(values);
    });
}
BENCHMARK(BM_ParseSetupReply);

// The same reply's keys each on its own, as vq42xx_read_channel takes them.
void BM_ParseReadBackKeys(benchmark::State &state) {
    std::array<char, 500> area{};
    std::memcpy(area.data(), kPulseReply, sizeof kPulseReply);
    Measure(state, [&area] { benchmark::DoNotOptimize(vq::waveform::ReadBasicKeys(area)); });
}
BENCHMARK(BM_ParseReadBackKeys);

// The floor of both: sscanf reading the type's keyword and the six numbers
// of the same reply at places known in advance.
void BM_ParseSetupReplySscanfFloor(benchmark::State &state) {
    std::array<char, 500> area{};
    std::memcpy(area.data(), kPulseReply, sizeof kPulseReply);
    Measure(state, [&area] {
        char type[8];
        double frequency, amplitude, offset, duty, delay, phase;
        const int read = std::sscanf(area.data(),
                                     "C1:BSWV WVTP,%7[^,],FRQ,%lfHZ,PERI,%*[^,],AMP,%lfV,OFST,%lfV,HLEV,%*[^,],"
                                     "LLEV,%*[^,],DUTY,%lf,WIDTH,%*[^,],RISE,%*[^,],FALL,%*[^,],DLY,%lfS,PHSE,%lf",
                                     type, &frequency, &amplitude, &offset, &duty, &delay, &phase);
        benchmark::DoNotOptimize(read);
        benchmark::DoNotOptimize(std::strcmp(type, "PULSE"));
        benchmark::DoNotOptimize(frequency + amplitude + offset + duty + delay + phase);
    });
}
BENCHMARK(BM_ParseSetupReplySscanfFloor);

}  // namespace
