#include "arb/transfer_block.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/commands.h"
#include "platform/text.h"

namespace vq::arb {
namespace {

constexpr char kMarker[] = "WAVEDATA";
constexpr char kNameField[] = ",WVNM,";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;
constexpr std::size_t kSkippedBytes = 1;  // behind the marker, not examined

// Room for the header without its name: the template's length covers its
// literal text, the two-digit memory number and the closing zero, which take
// fewer bytes than the directives they replace; then the three reals.
constexpr std::size_t kHeaderBytesBesidesName = sizeof commands::kStoreHeader - 1 + 3 * text::kMaxRealChars;
constexpr std::size_t kMaxBlockBytes = INT_MAX;

constexpr int kSampleMask = 0x3FFF;
constexpr int kHighestSample = VQ42XX_SAMPLE_MAX;
constexpr int kSampleSpan = 16384;

// The loops over the points work on 16-bit words, which the compiler
// vectorises; GCC on x86-64 Linux also builds them for AVX2 and AVX-512,
// chosen at load by what the CPU has (not under ThreadSanitizer, which
// would instrument the choosing functions that run before it starts). The
// points and the sample bytes never overlap (__restrict).
#if defined(__x86_64__) && defined(__ELF__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VQ_WIDE_VECTORS __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VQ_WIDE_VECTORS
#endif

// A word in the block's byte order (low byte first) from the host's.
std::uint16_t BlockOrder(std::uint16_t word) {
    if constexpr (std::endian::native == std::endian::little) return word;
    return static_cast<std::uint16_t>(word << 8 | word >> 8);
}

VQ_WIDE_VECTORS void EncodeSamples(const int *__restrict points, char *__restrict samples) {
    for (std::size_t i = 0; i < kPoints; ++i) {
        const std::uint16_t word = BlockOrder(static_cast<std::uint16_t>(points[i] & kSampleMask));
        std::memcpy(samples + 2 * i, &word, sizeof word);
    }
}

VQ_WIDE_VECTORS void DecodeSamples(const char *__restrict samples, int *__restrict points) {
    for (std::size_t i = 0; i < kPoints; ++i) {
        std::uint16_t word = 0;
        std::memcpy(&word, samples + 2 * i, sizeof word);
        const int value = static_cast<std::int16_t>(BlockOrder(word));
        points[i] = value > kHighestSample ? value - kSampleSpan : value;
    }
}

// The start of the sample data behind a marker at `marker` (-1: none), or
// nullopt when the whole block does not stand behind it.
std::optional<std::size_t> SamplesBehind(std::span<const char> reply, int marker) {
    if (marker < 0) return std::nullopt;
    const std::size_t first = static_cast<std::size_t>(marker) + kMarkerLength + kSkippedBytes;
    if (first > reply.size() || reply.size() - first < kSampleBytes) return std::nullopt;
    return first;
}

// The first marker behind the name, where the header before the first marker
// has a name field (it ends at the first comma, as no storable name holds
// one); -1 when there is none.
int MarkerBehindName(std::span<const char> reply, int first_marker, int window) {
    const int field = text::FindPattern(reply, 0, first_marker, kNameField, true);
    if (field < 0) return -1;
    const auto name = reply.begin() + field + static_cast<int>(sizeof kNameField - 1);
    const int end = static_cast<int>(std::find(name, reply.begin() + window, ',') - reply.begin());
    return text::FindPattern(reply, end, window - end, kMarker, true);
}

}  // namespace

bool IsStorableName(std::string_view name) {
    const bool parses_apart = std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == ',' || byte < 0x20 || byte == 0x7F;
    });
    const std::string_view marker(kMarker, kMarkerLength);
    const bool holds_marker = std::search(name.begin(), name.end(), marker.begin(), marker.end(), [](char a, char b) {
                                  return text::FoldCase(a) == text::FoldCase(b);
                              }) != name.end();
    return !parses_apart && !holds_marker;
}

std::optional<std::size_t> UploadBufferBytes(std::size_t nameLength) {
    constexpr std::size_t kBesidesName = kHeaderBytesBesidesName + kSampleBytes;
    if (nameLength > kMaxBlockBytes - kBesidesName) return std::nullopt;
    return kBesidesName + nameLength;
}

int EncodeUploadBlock(std::span<char> buffer, const UploadHeader &header, ConstPoints points) {
    if (buffer.size() <= kSampleBytes || buffer.size() > kMaxBlockBytes) return -1;
    const std::span<char> headerRoom = buffer.first(buffer.size() - kSampleBytes);
    const int headerLength = text::Fmt(headerRoom, commands::kStoreHeader,
                                       {header.memoryNumber, header.name, header.freq, header.emf, header.dc});
    if (headerLength < 0) return -1;
    // The first sample byte takes the place of the header's closing zero.
    EncodeSamples(points.data(), buffer.data() + headerLength);
    return headerLength + static_cast<int>(kSampleBytes);
}

// A reply is whole when its first marker has the block behind it (and so
// when any marker has). The marker behind the name is preferred so that a
// store named with its text, before such names were refused, recalls its own
// samples.
bool DecodeDownload(std::span<const char> reply, Points points) {
    const int window = static_cast<int>(std::min<std::size_t>(reply.size(), INT_MAX));
    const int first_marker = text::FindPattern(reply, 0, window, kMarker, true);
    const std::optional<std::size_t> first = SamplesBehind(reply, first_marker);
    if (!first) return false;
    const std::optional<std::size_t> named = SamplesBehind(reply, MarkerBehindName(reply, first_marker, window));
    DecodeSamples(reply.data() + named.value_or(*first), points.data());
    return true;
}

}  // namespace vq::arb
