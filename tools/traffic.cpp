/*
 * Hooks into the VISA layer's trace callback for the life of a TrafficObserver. Observe receives
 * each transfer, keeps the bytes of a read for TakeLastReply and, when a stream is set, prints the
 * line DescribeTransfer builds. The stream and the last reply are shared by the whole file, since
 * the callback is not handed the observer.
 */
#include "traffic.h"

#include <cstdio>

#include "outcome.h"

namespace vq::cli {
namespace {

constexpr std::string_view kBlockMarker = "WAVEDATA,";

std::ostream *trace_stream = nullptr;
std::string last_reply;

void Observe(visa::Transfer transfer, visa::ViSession, const unsigned char *bytes, visa::ViUInt32 count,
             visa::ViStatus status) {
    // A null pointer gives an empty view, whatever the count says.
    const std::string_view seen(reinterpret_cast<const char *>(bytes), bytes != nullptr ? count : 0);
    // Each read replaces the reply before it, with or without a trace stream.
    if (transfer == visa::Transfer::Read) last_reply.assign(seen);
    if (trace_stream != nullptr) *trace_stream << DescribeTransfer(transfer, seen, status) << '\n';
}

}  // namespace

std::string Escaped(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        switch (c) {
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\\':
                text += "\\\\";
                break;
            case '"':
                text += "\\\"";
                break;
            default:
                // Where char is signed, bytes from 0x80 up are negative and fail the first test,
                // so they are escaped too.
                if (c >= 0x20 && c < 0x7F) {
                    text += c;
                } else {
                    // Room for the backslash, the x, two hex digits and the terminating null; the
                    // cast below keeps a negative char from printing as more digits.
                    char escape[5];
                    std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
                    text += escape;
                }
        }
    }
    return text;
}

TrafficObserver::TrafficObserver(std::ostream *trace) : previous_(visa::SetTraceHandler(Observe)) {
    trace_stream = trace;
}

TrafficObserver::~TrafficObserver() {
    // Puts back the handler that was active before construction, so observers must end in reverse
    // order of creation.
    visa::SetTraceHandler(previous_);
    trace_stream = nullptr;
}

std::string TakeLastReply() {
    std::string reply;
    // The swap leaves last_reply empty, so a second call without a read in between returns
    // nothing.
    reply.swap(last_reply);
    return reply;
}

std::string DescribeTransfer(visa::Transfer transfer, std::string_view bytes, visa::ViStatus status) {
    std::string line = transfer == visa::Transfer::Write ? "-> \"" : "<- \"";
    const std::size_t marker = bytes.find(kBlockMarker);
    if (marker == std::string_view::npos) {
        line += Escaped(bytes) + "\"";
    } else {
        // The marker itself is still printed: found at 5 in 20 bytes, its 9 characters end at 14,
        // and the other 6 are only counted.
        const std::size_t block = marker + kBlockMarker.size();
        line += Escaped(bytes.substr(0, block)) + "\" + " + std::to_string(bytes.size() - block) + " bytes of data";
    }
    if (status != 0) line += "  " + StatusText(status);
    return line;
}

}  // namespace vq::cli
