// Feeds arbitrary reply bytes to the download decoder. Beyond staying inside
// the reply, the decoder must accept exactly the replies that hold the marker
// with a byte and the whole sample data behind it, and touch no point of any
// other.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "arb/transfer_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    using namespace vq::arb;
    const std::string_view reply(reinterpret_cast<const char *>(data), size);
    constexpr int kUntouched = 0x7FFFFFFF;  // no word decodes to it
    std::vector<int> points(kPoints, kUntouched);

    const bool decoded = DecodeDownload(reply, Points(points.data(), kPoints));

    const std::size_t marker = reply.find("WAVEDATA");
    constexpr std::size_t kMarkerAndSkippedByte = 9;
    const bool complete = marker != std::string_view::npos && marker + kMarkerAndSkippedByte + kSampleBytes <= size;
    if (decoded != complete) std::abort();
    const bool untouched = std::all_of(points.begin(), points.end(), [](int p) { return p == kUntouched; });
    if (!decoded && !untouched) std::abort();
    if (decoded && std::any_of(points.begin(), points.end(), [](int p) { return p < -32768 || p > 16383; })) {
        std::abort();
    }
    return 0;
}
