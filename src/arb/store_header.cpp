/*
 * Cuts a download reply at its first marker and searches only the text in front, so that sample
 * bytes are not taken for a field. The name is located first, then the numbers are scanned from
 * its end onward. The name handed out is a view, valid only as long as the reply's bytes.
 */
#include "arb/store_header.h"

#include "platform/text.h"

namespace vq::arb {
namespace {

constexpr std::string_view kMarker = "WAVEDATA";
constexpr std::string_view kNameKey = "WVNM,";
constexpr std::string_view kTypeKey = ",TYPE,";

// The number behind the first `key` of `fields`.
bool ReadNumber(std::string_view fields, std::string_view key, double &value) {
    const std::size_t at = fields.find(key);
    return at != std::string_view::npos && text::Scan(fields.substr(at + key.size()), &value);
}

}  // namespace

bool ReadStoreHeader(std::span<const char> reply, StoreHeader &header) {
    const std::string_view text(reply.data(), reply.size());
    const std::size_t marker = text.find(kMarker);
    if (marker == std::string_view::npos) return false;
    const std::string_view head = text.substr(0, marker);
    const std::size_t name_key = head.find(kNameKey);
    const std::size_t type = head.rfind(kTypeKey);
    // A ",TYPE," in front of the name's start would make the unsigned length below wrap around.
    if (name_key == std::string_view::npos || type == std::string_view::npos || type < name_key + kNameKey.size()) {
        return false;
    }
    const std::string_view fields = head.substr(type);
    // In "WVNM,A,B,TYPE,5" the keys stand at 0 and 8, so the name is the 8 - 0 - 5 = 3 characters
    // "A,B".
    StoreHeader read{head.substr(name_key + kNameKey.size(), type - name_key - kNameKey.size())};
    if (!ReadNumber(fields, ",FREQ,", read.frequency) || !ReadNumber(fields, ",AMPL,", read.amplitude) ||
        !ReadNumber(fields, ",OFST,", read.offset)) {
        return false;
    }
    // Assigned only once all three numbers have been read, which keeps the caller's header whole
    // on failure.
    header = read;
    return true;
}

}  // namespace vq::arb
