// The read-back reply's parse against its floor, measured in the same run:
// the one-pass scan that vq4210_Setup and vq42xx_read_channel share, and
// sscanf reading the same values from the same reply with a format that
// knows its layout in advance.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "bench_support.h"
#include "waveform/setup_reply.h"

namespace {

// A pulse's reply with every key an instrument shows for it.
constexpr char kReply[] =
    "C1:BSWV WVTP,PULSE,FRQ,1000HZ,PERI,0.001S,AMP,4V,OFST,0V,HLEV,2V,LLEV,-2V,DUTY,50,WIDTH,0.0005S,"
    "RISE,1e-08S,FALL,1e-08S,DLY,2.5e-06S,PHSE,90\n";

// The reply in a cleared area larger than it, as the read-back reads it.
std::array<char, 500> ReplyArea() {
    std::array<char, 500> area{};
    std::memcpy(area.data(), kReply, sizeof kReply);
    return area;
}

template <typename Body>
void Measure(benchmark::State &state, Body body) {
    const std::size_t before = vq::bench::HeapAllocations();
    for (auto _ : state) body();
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(vq::bench::HeapAllocations() - before),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_ReadBack_OnePass(benchmark::State &state) {
    const std::array<char, 500> area = ReplyArea();
    Measure(state, [&area] { benchmark::DoNotOptimize(vq::waveform::ReadBasicKeys(area)); });
}
BENCHMARK(BM_ReadBack_OnePass);

void BM_ReadBack_SetupValues(benchmark::State &state) {
    const std::array<char, 500> area = ReplyArea();
    Measure(state, [&area] {
        vq::waveform::SetupValues values;
        vq::waveform::ReadWaveformReply(area, values);
        benchmark::DoNotOptimize(values);
    });
}
BENCHMARK(BM_ReadBack_SetupValues);

// The floor: the type's keyword and the six numbers at places known in advance.
void BM_ReadBack_SscanfFloor(benchmark::State &state) {
    const std::array<char, 500> area = ReplyArea();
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
BENCHMARK(BM_ReadBack_SscanfFloor);

}  // namespace
