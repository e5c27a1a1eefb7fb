/*
 * Turns bytes into readable text and back, with an ASCII path and a UTF-8 path. Escaped treats
 * every byte alone, so its output is pure ASCII that Unescaped can turn back into the same bytes.
 * Quoted serves messages instead: it asks PrintableSequence for a whole UTF-8 character first and
 * falls back to the escape of one byte. Unescaped in turn uses Quoted to name an escape it does
 * not know.
 */
#include "front/escapes.h"

#include <cstdio>

namespace vq::front {
namespace {

// Five chars hold the backslash, the x, two digits and the terminating null. The unsigned
// parameter keeps the value within 0 to 255, so byte 0xFF gives \xFF and not a sign-extended
// number.
std::string HexEscape(unsigned char byte) {
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
    return escape;
}

// The escape of an ASCII byte, or empty for a printable one other than a
// quote or a backslash.
std::string AsciiEscape(char c) {
    switch (c) {
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '\t':
            return "\\t";
        case '\\':
            return "\\\\";
        case '"':
            return "\\\"";
        default:
            // Where char is signed, bytes from 0x80 up are negative and fail the first test; where
            // it is unsigned they fail the second. Both ways they end as \xNN.
            return c >= 0x20 && c < 0x7F ? "" : HexEscape(static_cast<unsigned char>(c));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Reads the first byte unchecked, so `text` must not be empty.
std::size_t PrintableSequence(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 upwards only codes past 0x10FFFF, so
    // the lead ranges leave them out.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // Indexed by sequence length, this rejects overlong forms: E0 80 80 decodes to 0, below the
    // 0x800 that three bytes must reach. Surrogates are no characters and fail as well.
    const char32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = code >= lowest[length] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    return valid && code >= 0xA0 ? length : 0;
}

std::string Escaped(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const std::string escape = AsciiEscape(c);
        text += escape.empty() ? std::string(1, c) : escape;
    }
    return text;
}

std::optional<std::string> Unescaped(std::string_view text, std::string &error) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // A backslash in last place yields '\0', which differs from the digit case '0' and so
        // reaches the default branch.
        const char kind = i + 1 < text.size() ? text[i + 1] : '\0';
        i += 1;
        switch (kind) {
            case 'r':
                bytes += '\r';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 't':
                bytes += '\t';
                break;
            case '0':
                bytes += '\0';
                break;
            case '\\':
            case '"':
                bytes += kind;
                break;
            case 'x': {
                const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
                if (high < 0 || low < 0) {
                    error = "\\x takes two hex digits";
                    return std::nullopt;
                }
                // "\x4A" gives 4 * 16 + 10 = 74, the letter J. The index then stands on the second
                // digit, and the loop's increment steps past it.
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                break;
            }
            default:
                error = kind == '\0' ? "a lone \\ at the end" : "unknown escape \\" + Quoted(std::string(1, kind));
                return std::nullopt;
        }
    }
    return bytes;
}

std::string Quoted(std::string_view typed, std::size_t characters) {
    std::string shown;
    std::size_t at = 0;
    // The limit counts shown units, not bytes: a three-byte character counts once, and so does a
    // byte shown as \x07.
    for (std::size_t shown_characters = 0; at < typed.size() && shown_characters < characters; ++shown_characters) {
        if (const std::size_t sequence = PrintableSequence(typed.substr(at)); sequence > 0) {
            shown += typed.substr(at, sequence);
            at += sequence;
            continue;
        }
        const std::string escape = AsciiEscape(typed[at]);
        shown += escape.empty() || typed[at] == '"' || typed[at] == '\\' ? std::string(1, typed[at]) : escape;
        at += 1;
    }
    if (at < typed.size()) shown += "... (" + std::to_string(typed.size()) + " bytes)";
    return shown;
}

}  // namespace vq::front
