// Encoding an upload block and decoding a download reply of 16384 points, by
// themselves and within vq4210_ArbStores and vq4210_ArbRecall.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "arb/transfer_block.h"
#include "bench_support.h"
#include "vq4210-4220.h"

namespace {

using namespace vq::arb;

std::vector<int> Ramp() {
    std::vector<int> points(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) points[i] = static_cast<int>(i) - 8192;
    return points;
}

constexpr UploadHeader kHeader = {50, "ramp", 1000.0, 2.0, 0.0};

// The reply an instrument gives for a stored ramp: its own upload block.
std::string RampReply() {
    const std::vector<int> points = Ramp();
    std::vector<char> block(*UploadBufferBytes(4));
    const int length = EncodeUploadBlock(block, kHeader, ConstPoints(points.data(), kPoints));
    return std::string(block.data(), static_cast<std::size_t>(length)) + "\n";
}

// Runs `call` once per iteration and reports the heap allocations per call.
template <typename Call>
void Measure(benchmark::State &state, Call call) {
    const std::size_t before = vq::bench::HeapAllocations();
    for (auto _ : state) {
        benchmark::DoNotOptimize(call());
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(vq::bench::HeapAllocations() - before),
                                                  benchmark::Counter::kAvgIterations);
}

void BM_EncodeUploadBlock(benchmark::State &state) {
    const std::vector<int> points = Ramp();
    std::vector<char> buffer(*UploadBufferBytes(4));
    Measure(state, [&] { return EncodeUploadBlock(buffer, kHeader, ConstPoints(points.data(), kPoints)); });
}
BENCHMARK(BM_EncodeUploadBlock);

void BM_DecodeDownload(benchmark::State &state) {
    const std::string reply = RampReply();
    std::vector<int> points(kPoints);
    Measure(state, [&] { return DecodeDownload(reply, Points(points.data(), kPoints)); });
}
BENCHMARK(BM_DecodeDownload);

void BM_ArbStores(benchmark::State &state) {
    vq::bench::ConnectToScriptedVisa();
    std::vector<int> points = Ramp();
    char name[] = "ramp";
    Measure(state, [&] { return vq4210_ArbStores(1, name, 1000.0, 2.0, 0.0, points.data()); });
}
BENCHMARK(BM_ArbStores);

void BM_ArbRecall(benchmark::State &state) {
    vq::bench::ConnectToScriptedVisa();
    vq::bench::SetScriptedReply(RampReply());
    std::vector<int> points(kPoints);
    Measure(state, [&] {
        const int status = vq4210_ArbRecall(1, points.data());
        if (status != 0) state.SkipWithError("the reply did not decode");
        return status;
    });
}
BENCHMARK(BM_ArbRecall);

}  // namespace
