// Recordings of one session's traffic, as docs/recording.md describes them:
// a file of JSON lines, the first naming the format, its version and the
// recorded instrument, each further line one transfer (its time since the
// open, its direction, its bytes and its VISA status). The session's
// recorder writes these lines; the replay backend reads them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "visa/visa.h"

namespace vq::visa::recording {

// The "format" of the first line, and the version this driver writes and reads.
inline constexpr std::string_view kFormat = "vq42xx recording";
inline constexpr int kVersion = 1;

// Bounds on what is read: a longer line or a larger file is refused.
inline constexpr std::size_t kMaxLineBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

enum class Direction { Write, Read };

// The first line: who recorded and what. The identity fields are for people
// (the replay answers the identification from the recorded exchange); the
// resource name is what a replay's find lists.
struct Header {
    std::string resource;  // a USB resource name; empty when the session had another kind
    std::string maker, model, serial, firmware;
    std::string driver;            // the version of the driver that recorded
    std::uint64_t unrecorded = 0;  // transfers after the opening ones that came before the recording started
};

// One transfer: a write of a whole message or block, or one read.
struct Exchange {
    double seconds = 0;  // since the open began
    Direction direction = Direction::Write;
    std::string bytes;
    ViStatus status = VI_SUCCESS;
    std::size_t line = 0;  // its line in the file, from 1; 0 when not read from one
};

struct Recording {
    Header header;
    std::vector<Exchange> exchanges;  // in file order
    std::size_t lines = 0;            // the file's lines, blank ones included
};

// The first line of a recording, and the line of one transfer, each with its
// line feed.
std::string HeaderLine(const Header &header);
std::string ExchangeLine(const Exchange &exchange);

// Reads a whole file. False when it is no recording this driver reads, with
// `error` saying why and where ("line 3: ..."); `recording` then holds what
// came before.
bool Parse(std::string_view text, Recording &recording, std::string &error);

// The header of a command for the lenient replay: its bytes up to the first
// blank, or without its terminator when it has none ("C1:BSWV", "*IDN?").
std::string_view CommandHeader(std::string_view command);

// `bytes` for a message: quoted, with the escapes of a JSON string and \xNN
// for bytes outside printable ASCII; a longer text is cut to an excerpt
// around byte `from`, marked with "..." and followed by its length.
std::string Excerpt(std::string_view bytes, std::size_t from = 0);

}  // namespace vq::visa::recording
