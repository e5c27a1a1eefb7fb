/*
 * Turns each transfer the session reports into one line on a stream. TracePrinter registers
 * PrintTransfer with the address of its stream as context, so both the session and the stream must
 * outlive it.
 */
#include "front/trace_format.h"

#include "front/escapes.h"
#include "front/outcome.h"

namespace vq::front {
namespace {

constexpr std::string_view kBlockMarker = "WAVEDATA,";

void VQ42XX_CALL PrintTransfer(void *context, int direction, const char *bytes, size_t count, int status) {
    *static_cast<std::ostream *>(context)
        << DescribeTransfer(direction, std::string_view(bytes, count), status) << '\n';
}

}  // namespace

std::string DescribeTransfer(int direction, std::string_view bytes, int status) {
    std::string line = direction == VQ42XX_TRACE_WRITE ? "-> \"" : "<- \"";
    const std::size_t marker = bytes.find(kBlockMarker);
    if (marker == std::string_view::npos) {
        line += Escaped(bytes) + "\"";
    } else {
        const std::size_t block = marker + kBlockMarker.size();
        // With four bytes after the marker the line ends in WAVEDATA," + 4 bytes of data.
        line += Escaped(bytes.substr(0, block)) + "\" + " + std::to_string(bytes.size() - block) + " bytes of data";
    }
    if (status != 0) line += "  " + StatusText(status);
    return line;
}

TracePrinter::TracePrinter(vq42xx_session session, std::ostream &out) : session_(session), out_(out) {
    vq42xx_set_trace(session_, PrintTransfer, &out_);
}

// Unhooks the callback, which would otherwise keep writing through a pointer to a stream that may
// be gone.
TracePrinter::~TracePrinter() { vq42xx_set_trace(session_, nullptr, nullptr); }

}  // namespace vq::front
