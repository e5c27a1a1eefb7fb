// The arbitrary-waveform transfer block: a text header, then 16384 sample
// words of 16 bits, low byte first, each holding a 14-bit sample. Encoding and
// decoding only, no I/O.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "vq4210-4220-codes.h"

namespace vq::arb {

constexpr std::size_t kPoints = VQ4210_ARB_POINTS;
constexpr std::size_t kSampleBytes = 2 * kPoints;
// The header room of a transfer buffer; a download reads at most this room
// and the sample bytes.
constexpr std::size_t kHeaderRoom = 200;
constexpr std::size_t kReplyBytes = kHeaderRoom + kSampleBytes;

using Points = std::span<int, kPoints>;
using ConstPoints = std::span<const int, kPoints>;

// What the upload header carries.
struct UploadHeader {
    int memoryNumber;  // 50 to 59
    const char *name;  // zero-terminated, sent unaltered
    double freq, emf, dc;
};

// Whether the block header can carry `name`: no comma and no control byte,
// each of which would change what the instrument parses, and not the text
// "WAVEDATA" in any letter case, which a recall would take for the marker.
bool IsStorableName(std::string_view name);

// The size of a buffer that holds the block for a name of `nameLength` bytes
// and any three reals; nullopt when such a block could be longer than one
// write's count (and a formatted length) can hold.
std::optional<std::size_t> UploadBufferBytes(std::size_t nameLength);

// Writes the block into `buffer`: the header, then every point as the word
// point & 0x3FFF. Returns the block's length, or -1 when the header does not
// fit in front of the sample bytes (or the name is null).
int EncodeUploadBlock(std::span<char> buffer, const UploadHeader &header, ConstPoints points);

// Decodes a download reply into `points`: the sample data stand one byte
// behind "WAVEDATA" (case significant), the first behind the name (after the
// first comma behind ",WVNM,") where the reply has that field and the whole
// sample data stand there, else the first in the reply; each word w, taken as
// a signed 16-bit number, gives w - 16384 above 8191 and w otherwise. Returns
// false, leaving `points` as they were, when the reply lacks the marker or the
// full sample data behind it. `reply` and `points` do not overlap.
bool DecodeDownload(std::span<const char> reply, Points points);

}  // namespace vq::arb
