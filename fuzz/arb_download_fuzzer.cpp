// Feeds arbitrary reply bytes to the download decoder. Beyond staying inside
// the reply, the decoder must accept exactly the replies that hold the marker
// with a byte and the whole sample data behind it, and touch no point of any
// other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "arb/transfer_block.h"

namespace {

using namespace vq::arb;

constexpr int kUntouched = 0x7FFFFFFF;  // no word decodes to it

// The checks go over every point alike: kept out of line and out of the
// coverage instrumentation, they cost little and give no false guidance.
__attribute__((no_sanitize("coverage"), noinline)) void FillUntouched(int *points) {
    for (std::size_t i = 0; i < kPoints; ++i) points[i] = kUntouched;
}

__attribute__((no_sanitize("coverage"), noinline)) bool AllUntouched(const int *points) {
    for (std::size_t i = 0; i < kPoints; ++i) {
        if (points[i] != kUntouched) return false;
    }
    return true;
}

__attribute__((no_sanitize("coverage"), noinline)) bool AllDecodedWords(const int *points) {
    for (std::size_t i = 0; i < kPoints; ++i) {
        if (points[i] < -32768 || points[i] > 16383) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char *>(data), size);
    static int points[kPoints];  // a global: the sanitizer guards its bounds
    FillUntouched(points);

    const bool decoded = DecodeDownload(reply, Points(points, kPoints));

    const auto *marker = static_cast<const std::uint8_t *>(memmem(data, size, "WAVEDATA", 8));
    constexpr std::size_t kMarkerAndSkippedByte = 9;
    const std::size_t samples_at =
        marker != nullptr ? static_cast<std::size_t>(marker - data) + kMarkerAndSkippedByte : 0;
    const bool complete = marker != nullptr && samples_at + kSampleBytes <= size;
    if (decoded != complete) std::abort();
    if (!decoded && !AllUntouched(points)) std::abort();
    if (decoded && !AllDecodedWords(points)) std::abort();
    return 0;
}
