/*
 * Supplies the text work of the command language: matching without case, strict number parsing,
 * number formatting, list splitting and escaping for display. The comparing and searching
 * functions share one letter test, SameLetter, so they agree on what counts as a match. Parsing
 * accepts a text only as a whole and reports failure as nullopt. No state is kept between calls.
 */
#include "sim/values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vq::sim {
namespace {

// Folds only a to z, with no locale involved, so bytes outside ASCII compare exactly.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameLetter(char x, char y) { return Upper(x) == Upper(y); }

// Turns an iterator result into an index; the end iterator, which the searches return for no
// match, becomes npos.
std::size_t IndexOf(std::string_view text, std::string_view::const_iterator found) {
    return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameLetter);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::size_t FindNoCase(std::string_view text, std::string_view pattern) {
    return IndexOf(text, std::search(text.begin(), text.end(), pattern.begin(), pattern.end(), SameLetter));
}

std::size_t FindLastNoCase(std::string_view text, std::string_view pattern) {
    return IndexOf(text, std::find_end(text.begin(), text.end(), pattern.begin(), pattern.end(), SameLetter));
}

std::optional<double> ParseReal(std::string_view text, std::string_view unit) {
    double value = 0.0;
    const char *end = text.data() + text.size();
    // from_chars skips no leading space and takes no plus sign, so " 5" and "+5" fail here. It
    // does read "inf" and "nan", which the isfinite test then turns away.
    const auto [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (error != std::errc{} || !std::isfinite(value)) return std::nullopt;
    // What the number left unread must be empty or the whole unit: "1000HZ" leaves "HZ", which
    // matches the unit "Hz".
    const std::string_view rest(stop, static_cast<std::size_t>(end - stop));
    if (!rest.empty() && !EqualsNoCase(rest, unit)) return std::nullopt;
    return value;
}

std::optional<long long> ParseInteger(std::string_view text) {
    long long value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Requiring stop to reach the end rejects "12a" and "1.5", whose leading digits alone would
    // parse.
    if (error != std::errc{} || stop != end) return std::nullopt;
    return value;
}

std::string FormatReal(double value) {
    // Fixed notation of a finite double needs at most 309 integer digits or
    // 324 fraction digits with one leading zero, a sign and a point.
    char text[340];
    // Negative zero compares equal to 0.0 and is replaced by it, which keeps "-0" out of the text.
    const auto [stop, error] = std::to_chars(text, text + sizeof text, value == 0.0 ? 0.0 : value,
                                             std::chars_format::fixed);
    if (error != std::errc{}) return "0";
    return std::string(text, stop);
}

std::vector<std::string_view> SplitItems(std::string_view list) {
    std::vector<std::string_view> items;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        // The views point into the caller's text, which must outlive them. "a,,b" gives "a", ""
        // and "b", and a trailing comma gives a last empty item. Without a further comma the
        // length is oversized, and substr cuts it to the end.
        items.push_back(list.substr(start, comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

std::string Printable(std::string_view bytes) {
    constexpr std::size_t kMaxChars = 40;
    std::string text;
    for (const char c : bytes.substr(0, kMaxChars)) {
        if (c >= ' ' && c <= '~') {
            text += c;
        } else {
            // Room for a backslash, x, two digits and the terminator. The cast to unsigned char
            // keeps a negative char from being widened to eight hex digits.
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(c));
            text += escape;
        }
    }
    // The limit counts input bytes, so escapes can make the text longer than 40 characters.
    if (bytes.size() > kMaxChars) text += "...";
    return text;
}

}  // namespace vq::sim
