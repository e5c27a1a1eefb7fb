// Encoding an upload block and decoding a download reply of 16384 points, by
// themselves and within vq4210_ArbStores and vq4210_ArbRecall, each beside
// its floor: the same work with the encode or decode replaced by a memcpy of
// the points (64 KiB, the most bytes either side of the transfer holds) into
// a buffer that is kept and never zeroed.
#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "api/facade.h"
#include "arb/transfer_block.h"
#include "bench_support.h"
#include "core/commands.h"
#include "platform/memory.h"
#include "platform/text.h"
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

// The memcpy that stands for an encode or a decode: the points moved once.
struct PointsCopy {
    std::vector<int> from = Ramp(), to = std::vector<int>(kPoints);
    void operator()() { std::memcpy(to.data(), from.data(), kPoints * sizeof(int)); }
};

// The header formatted into `buffer`, the points copied; the block's length.
int FloorOfEncode(std::span<char> buffer, PointsCopy &copy) {
    const int header = vq::text::Fmt(buffer, vq::commands::kStoreHeader,
                                     {kHeader.memoryNumber, kHeader.name, kHeader.freq, kHeader.emf, kHeader.dc});
    copy();
    return header + static_cast<int>(kSampleBytes);
}

void BM_EncodeUploadBlockFloor(benchmark::State &state) {
    PointsCopy copy;
    std::vector<char> buffer(*UploadBufferBytes(4));
    Measure(state, [&] { return FloorOfEncode(buffer, copy); });
}
BENCHMARK(BM_EncodeUploadBlockFloor);

void BM_DecodeDownload(benchmark::State &state) {
    const std::string reply = RampReply();
    std::vector<int> points(kPoints);
    Measure(state, [&] { return DecodeDownload(reply, Points(points.data(), kPoints)); });
}
BENCHMARK(BM_DecodeDownload);

void BM_DecodeDownloadFloor(benchmark::State &state) {
    PointsCopy copy;
    Measure(state, [&] {
        copy();
        return copy.to.data();
    });
}
BENCHMARK(BM_DecodeDownloadFloor);

void BM_ArbStores(benchmark::State &state) {
    vq::bench::ConnectToScriptedVisa();
    std::vector<int> points = Ramp();
    char name[] = "ramp";
    Measure(state, [&] { return vq4210_ArbStores(1, name, 1000.0, 2.0, 0.0, points.data()); });
}
BENCHMARK(BM_ArbStores);

// What vq4210_ArbStores does past its checks, with the points copied.
void BM_ArbStoresFloor(benchmark::State &state) {
    vq::bench::ConnectToScriptedVisa();
    PointsCopy copy;
    vq::memory::Block buffer(*UploadBufferBytes(4));
    vq::Connection &connection = vq::DefaultConnection();
    Measure(state, [&] {
        std::lock_guard lock(connection.mutex());
        const int length = FloorOfEncode(buffer.bytes(), copy);
        return connection.WriteBlock(buffer.bytes().first(static_cast<std::size_t>(length)));
    });
}
BENCHMARK(BM_ArbStoresFloor);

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

// What vq4210_ArbRecall does past its checks, with the points copied.
void BM_ArbRecallFloor(benchmark::State &state) {
    vq::bench::ConnectToScriptedVisa();
    vq::bench::SetScriptedReply(RampReply());
    PointsCopy copy;
    vq::memory::Block reply(kReplyBytes);
    vq::Connection &connection = vq::DefaultConnection();
    const vq::core::Command query(vq::commands::kStoreQuery, {50});
    Measure(state, [&] {
        std::lock_guard lock(connection.mutex());
        std::size_t length = 0;
        const vq::visa::ViStatus status = connection.ReadBlock(query, reply, length);
        copy();
        return status;
    });
}
BENCHMARK(BM_ArbRecallFloor);

}  // namespace
