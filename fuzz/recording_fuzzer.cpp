// Fuzzes the reader of recordings, the file a replay takes from outside. What
// it reads must come back the same when written out again and read anew:
// every transfer, bytes and status alike, and the first line as it was
// written (its fields keep ASCII alone).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "visa/recording.h"

namespace {

// Longer inputs spend the run on the JSON lexer without reaching more of the
// reader.
constexpr std::size_t kMaxInput = 4096;

using namespace vq::visa::recording;

bool SameExchange(const Exchange &a, const Exchange &b) {
    return a.direction == b.direction && a.bytes == b.bytes && a.status == b.status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), std::min(size, kMaxInput));
    Recording recording;
    std::string error;
    if (!Parse(input, recording, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    std::string written = HeaderLine(recording.header);
    for (const Exchange &exchange : recording.exchanges) {
        written += ExchangeLine(exchange);
        Excerpt(exchange.bytes, exchange.bytes.size() / 2);
    }
    Recording again;
    if (!Parse(written, again, error) || again.exchanges.size() != recording.exchanges.size()) std::abort();
    if (HeaderLine(again.header) != HeaderLine(recording.header)) std::abort();
    for (std::size_t at = 0; at < again.exchanges.size(); ++at) {
        if (!SameExchange(again.exchanges[at], recording.exchanges[at])) std::abort();
    }
    return 0;
}
