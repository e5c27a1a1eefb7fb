/*
 * Decides whether a reply can belong to a query by parsing the header that opens each and
 * comparing the two. HeaderOf skips leading blanks, then tries the store form and after it the
 * channel form. The headers hold views, not copies, so they must not outlive the text they were
 * parsed from.
 */
#include "core/reply_header.h"

#include <optional>

#include "platform/text.h"

namespace vq::core {
namespace {

// A header: "C<n>:BSWV" or "C<n>:OUTP" with its channel digits, or "WVDT"
// with the store behind it ("M50"), if named.
struct Header {
    std::string_view name;   // "C1:BSWV", ... or "WVDT"
    std::string_view store;  // "M50", or empty
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return text::FoldCase(c) >= 'A' && text::FoldCase(c) <= 'Z'; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The word `keyword` at the start of `text`, not followed by another letter.
bool OpensWith(std::string_view text, std::string_view keyword) {
    // Only a letter behind the keyword rules it out, so the query form "C1:OUTP?" still matches.
    return StartsWithNoCase(text, keyword) && (text.size() == keyword.size() || !IsLetter(text[keyword.size()]));
}

// The digits that open `text`.
std::string_view Digits(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && IsDigit(text[end])) ++end;
    return text.substr(0, end);
}

std::optional<Header> StoreHeader(std::string_view text) {
    constexpr std::string_view kStore = "WVDT";
    if (!OpensWith(text, kStore)) return std::nullopt;
    std::string_view rest = text.substr(kStore.size());
    // Anything but one blank and an M behind the keyword leaves the store empty, which MayAnswer
    // then matches with every store.
    if (rest.empty() || rest[0] != ' ' || rest.size() < 2 || text::FoldCase(rest[1]) != 'M') return Header{kStore, {}};
    const std::string_view digits = Digits(rest.substr(2));
    // Keeps the M with its digits: in " M50,WVNM" two digits are found, and three characters from
    // position 1 are "M50".
    return Header{kStore, digits.empty() ? std::string_view{} : rest.substr(1, digits.size() + 1)};
}

std::optional<Header> ChannelHeader(std::string_view text) {
    if (text.empty() || text::FoldCase(text[0]) != 'C') return std::nullopt;
    const std::string_view digits = Digits(text.substr(1));
    const std::string_view rest = text.substr(1 + digits.size());
    if (digits.empty() || rest.empty() || rest[0] != ':') return std::nullopt;
    for (const std::string_view name : {"BSWV", "OUTP"}) {
        // Counts the C, the digits, the colon and the keyword: "C1:BSWV WVTP" gives 2 + 1 + 4 = 7
        // characters, "C1:BSWV".
        if (OpensWith(rest.substr(1), name)) return Header{text.substr(0, 2 + digits.size() + name.size()), {}};
    }
    return std::nullopt;
}

std::optional<Header> HeaderOf(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return std::nullopt;
    text.remove_prefix(first);
    if (std::optional<Header> store = StoreHeader(text)) return store;
    return ChannelHeader(text);
}

}  // namespace

bool MayAnswer(std::string_view query, std::span<const char> reply) {
    const std::optional<Header> replied = HeaderOf(std::string_view(reply.data(), reply.size()));
    if (!replied) return true;
    const std::optional<Header> asked = HeaderOf(query);
    if (!asked || !text::EqualsNoCase(asked->name, replied->name)) return false;
    return asked->store.empty() || replied->store.empty() || text::EqualsNoCase(asked->store, replied->store);
}

}  // namespace vq::core
