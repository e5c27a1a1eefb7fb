// Feeds arbitrary text to the reader of waveform files. The first byte picks
// codes or volts (and the store's scale) and the number of points wanted
// (volts always make the store's 16384);
// the rest is the file. The reader either refuses the file with a Refusal
// or returns exactly the points wanted, every one a sample code, taken point
// for point only from a file that holds that many.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include "front/outcome.h"
#include "front/waveform_file.h"

namespace {

using namespace vq::front;

// Amplitudes and offsets at the ends of a store's ranges, and in between.
constexpr VoltScale kScales[] = {{4.0, 0.0}, {0.004, -10.0}, {20.0, 10.0}};
// Few points mostly, for speed; the store's 16384 now and then.
constexpr std::size_t kCounts[] = {2, 3, 5, 16, 100, 16384};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t choice = data[0];
    const std::optional<VoltScale> volts =
        choice % 4 == 3 ? std::nullopt : std::optional(kScales[choice % 4 % std::size(kScales)]);
    // Volts always make the store's points.
    const std::size_t count = volts ? kCounts[std::size(kCounts) - 1] : kCounts[choice / 4 % std::size(kCounts)];
    std::istringstream in(std::string(reinterpret_cast<const char *>(data) + 1, size - 1));

    WaveformFile file;
    try {
        file = ReadWaveformFile(in, volts, count);
    } catch (const Refusal &) {
        return 0;
    }
    if (file.codes.size() != count || file.points_read < 2 || file.points_read > kMaxFilePoints) std::abort();
    if (!file.resampled && file.points_read != count) std::abort();
    for (const int code : file.codes) {
        if (code < kMinSample || code > kMaxSample) std::abort();
    }
    return 0;
}
