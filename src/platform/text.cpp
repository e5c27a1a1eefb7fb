/*
 * Turns templates and typed values into text in a caller's buffer, and reads numbers and finds
 * patterns in a given text. Fmt checks the target and leaves the work to Compose, which walks the
 * template, copies literal characters itself and passes each directive with the next value to
 * Render. The write position travels between them as an index, and a -1 from Render ends the whole
 * call. Scan and FindPattern stand apart from that path and only read their text. Nothing here
 * keeps state between calls.
 */
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vq::text {
namespace {

// Zero goes out without a sign: "-0.000000", from -0.0 or a negative number
// that rounds to zero, becomes "0.000000", which every parser reads as zero.
// Returns the new end of the number rendered at [first, end).
char *WithoutSignOfZero(char *first, char *end) {
    // The sign stays as soon as one other digit than 0 follows: -0.0000004 is rendered as
    // "-0.000000" and loses it, "-0.000001" keeps it.
    if (first == end || *first != '-' || std::any_of(first + 1, end, [](char c) { return c != '0' && c != '.'; })) {
        return end;
    }
    std::memmove(first, first + 1, static_cast<std::size_t>(end - first - 1));
    return end - 1;
}

// Writes one directive's value at target[out]; returns the new end or -1.
int Render(std::span<char> target, int out, char directive, const FmtArg &value) {
    char *first = target.data() + out;
    char *last = target.data() + target.size() - 1;  // keeps room for the zero
    std::to_chars_result result{};
    switch (directive) {
        case 'i':
            if (value.kind() != FmtArg::Kind::Int) return -1;
            result = std::to_chars(first, last, value.int_value());
            break;
        case 'f':
            if (value.kind() != FmtArg::Kind::Real) return -1;
            result = std::to_chars(first, last, value.real_value(), std::chars_format::fixed, 6);
            if (result.ec == std::errc{}) result.ptr = WithoutSignOfZero(first, result.ptr);
            break;
        case 's': {
            if (value.kind() != FmtArg::Kind::Text || value.text_value() == nullptr) return -1;
            const char *text = value.text_value();
            const bool overlaps = text >= target.data() && text < target.data() + target.size();
            if (overlaps) {
                // Only the append case is allowed: the text already at the start of target.
                if (text != target.data() || out != 0) return -1;
                // Nothing is copied: the length of the text in place becomes the write position,
                // so after "C1" writing goes on at index 2. Without a zero byte in the target,
                // strnlen returns its full size and the call fails.
                const std::size_t kept = strnlen(text, target.size());
                return kept < target.size() ? static_cast<int>(kept) : -1;
            }
            const std::size_t length = std::strlen(text);
            if (length > static_cast<std::size_t>(last - first)) return -1;
            std::memcpy(first, text, length);
            return out + static_cast<int>(length);
        }
        default:
            return -1;
    }
    if (result.ec != std::errc{}) return -1;
    return static_cast<int>(result.ptr - target.data());
}

int Compose(std::span<char> target, const char *tmpl, std::initializer_list<FmtArg> values) {
    const FmtArg *next = values.begin();
    int out = 0;
    for (const char *p = tmpl; *p != '\0'; ++p) {
        if (*p != '%') {
            // Leaves room for the closing zero: a target of 4 bytes takes 3 characters, and the
            // next one fails at 3 + 1 >= 4.
            if (static_cast<std::size_t>(out) + 1 >= target.size()) return -1;
            target[out++] = *p;
            continue;
        }
        ++p;
        // There is no escape for a percent sign: "%%" also uses up a value, and Render then
        // refuses the directive.
        if (*p == '\0' || next == values.end()) return -1;
        out = Render(target, out, *p, *next++);
        if (out < 0) return -1;
    }
    if (next != values.end()) return -1;
    target[out] = '\0';
    return out;
}

char Fold(char c, bool caseSensitive) { return caseSensitive ? c : FoldCase(c); }

}  // namespace

int Fmt(std::span<char> target, const char *tmpl, std::initializer_list<FmtArg> values) {
    int written = -1;
    if (!target.empty() && tmpl != nullptr) written = Compose(target, tmpl, values);
    if (written < 0 && !target.empty()) target[0] = '\0';
    return written;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

bool Scan(std::string_view text, double *value) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    // from_chars accepts a minus but no plus, so a plus is skipped here. Before a minus it stays,
    // which makes "+-5" fail.
    if (at + 1 < text.size() && text[at] == '+' && text[at + 1] != '-') ++at;
    double parsed = 0.0;
    const auto result = std::from_chars(text.data() + at, text.data() + text.size(), parsed);
    if (result.ec != std::errc{}) return false;
    *value = parsed;
    return true;
}

int FindPattern(std::span<const char> buffer, int start, int count, const char *pattern, bool caseSensitive) {
    if (start < 0 || pattern == nullptr || static_cast<std::size_t>(start) > buffer.size()) return -1;
    const std::size_t available = buffer.size() - static_cast<std::size_t>(start);
    const char *first = buffer.data() + start;
    // A count past the end is cut: with 10 bytes, start 7 and count 5, the window is 3.
    const std::size_t window = count < 0 ? static_cast<std::size_t>(std::find(first, first + available, '\0') - first)
                                         : std::min<std::size_t>(count, available);
    const std::size_t length = std::strlen(pattern);
    if (length > window) return -1;
    for (std::size_t at = 0; at + length <= window; ++at) {
        std::size_t matched = 0;
        while (matched < length && Fold(first[at + matched], caseSensitive) == Fold(pattern[matched], caseSensitive)) {
            ++matched;
        }
        if (matched == length) return start + static_cast<int>(at);
    }
    return -1;
}

}  // namespace vq::text
