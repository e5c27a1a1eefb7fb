// Feeds arbitrary reply bytes to the download decoder and the header parser.
// Beyond staying inside the reply, the decoder must accept exactly the
// replies that hold the marker with a byte and the whole sample data behind
// it, and touch no point of any other; a header read lies before the marker.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "arb/store_header.h"
#include "arb/transfer_block.h"

namespace {

using namespace vq::arb;

// Every byte of an untouched point is kUntouchedByte: no word decodes to
// 0x7F7F7F7F. Filled and compared with memset and memcmp, the points cost
// little to check, however often.
constexpr unsigned char kUntouchedByte = 0x7F;

void FillUntouched(int *points) { std::memset(points, kUntouchedByte, kPoints * sizeof *points); }

bool AllUntouched(const int *points) {
    static const std::array<int, kPoints> untouched = [] {
        std::array<int, kPoints> filled;
        FillUntouched(filled.data());
        return filled;
    }();
    return std::memcmp(points, untouched.data(), sizeof untouched) == 0;
}

// Kept out of line and out of the coverage instrumentation, the range check
// goes over every point alike without tracing each comparison.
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

    // A header read stands in front of the marker, its name inside it.
    StoreHeader header;
    if (ReadStoreHeader(reply, header)) {
        const char *end_of_header = reinterpret_cast<const char *>(marker);
        if (marker == nullptr || header.name.data() < reply.data() ||
            header.name.data() + header.name.size() > end_of_header) {
            std::abort();
        }
    }
    return 0;
}
