/*
 * Turns a session's transfers into JSON lines and back. On the way out, HeaderLine and
 * ExchangeLine build their lines by hand, with the printable start of a transfer in "text" and the
 * remainder in "base64". On the way in, Parse cuts the file into lines, lets nlohmann's SAX parser
 * feed a fresh LineReader for each, and hands the members through a Members wrapper to ReadHeader
 * for the first line that is not blank and to ReadExchange for the later ones. The first refusal
 * in a line ends the parse, and Parse puts the line number before its reason.
 */
#include "visa/recording.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

namespace vq::visa::recording {
namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Counted in raw bytes before escaping: 48 bytes that all become \xNN take 192 characters.
constexpr std::size_t kExcerptBytes = 48;

// The bytes a "text" field holds as they are: printable ASCII and the
// blanks of a command or a reply.
bool IsTextByte(unsigned char byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\r' || byte == '\n';
}

// Gives the point where ExchangeLine splits a transfer. All that follows the first other byte goes
// to base64, printable or not: for "OK\n", 0x01, "AB" the result is 3.
std::size_t TextPrefixLength(std::string_view bytes) {
    std::size_t length = 0;
    while (length < bytes.size() && IsTextByte(static_cast<unsigned char>(bytes[length]))) ++length;
    return length;
}

// The mask lets a caller pass the whole byte for its low digit: 0x1B gives '1' from byte >> 4 and
// 'B' from byte itself.
char HexDigit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

// Quotes, backslashes and the blanks as their short escapes, any other byte
// outside printable ASCII as \xNN (for messages) or, for JSON, a control
// byte as the code point of its number (\u00NN) and a byte from 0x80 on,
// which would be read as part of a UTF-8 sequence, as '?' (the transfers'
// "text" holds no such byte: those go to "base64").
enum class Escapes { Json, Message };

void AppendEscaped(std::string &out, std::string_view bytes, Escapes escapes) {
    for (const char c : bytes) {
        // char may be signed, and a byte from 0x80 on would then compare as negative in the range
        // checks below.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte >= 0x20 && byte < 0x7F) {
                    out += c;
                } else if (byte >= 0x80 && escapes == Escapes::Json) {
                    out += '?';
                } else {
                    out += escapes == Escapes::Json ? "\\u00" : "\\x";
                    out += HexDigit(byte >> 4);
                    out += HexDigit(byte);
                }
        }
    }
}

void AppendJsonString(std::string &out, std::string_view bytes) {
    out += '"';
    AppendEscaped(out, bytes, Escapes::Json);
    out += '"';
}

// Writes the quotes too, so the caller adds just the key. Each three bytes form a 24-bit group
// that is cut into four 6-bit digits: 01 02 03 gives 0, 16, 8, 3, that is "AQID".
void AppendBase64(std::string &out, std::string_view bytes) {
    out += '"';
    std::size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        const unsigned group = static_cast<unsigned char>(bytes[at]) << 16 |
                               static_cast<unsigned char>(bytes[at + 1]) << 8 |
                               static_cast<unsigned char>(bytes[at + 2]);
        for (const int shift : {18, 12, 6, 0}) out += kBase64Digits[(group >> shift) & 0x3F];
    }
    // One or two bytes left over are filled up with zero bits and the missing digits written as
    // '=': FF alone gives "/w==", 01 02 gives "AQI=".
    if (const std::size_t rest = bytes.size() - at; rest > 0) {
        unsigned group = static_cast<unsigned char>(bytes[at]) << 16;
        if (rest == 2) group |= static_cast<unsigned char>(bytes[at + 1]) << 8;
        out += kBase64Digits[(group >> 18) & 0x3F];
        out += kBase64Digits[(group >> 12) & 0x3F];
        out += rest == 2 ? kBase64Digits[(group >> 6) & 0x3F] : '=';
        out += '=';
    }
    out += '"';
}

// '=' is no digit here, so padding anywhere but at the end makes DecodeBase64 refuse the text.
int Base64Value(char digit) {
    if (digit >= 'A' && digit <= 'Z') return digit - 'A';
    if (digit >= 'a' && digit <= 'z') return digit - 'a' + 26;
    if (digit >= '0' && digit <= '9') return digit - '0' + 52;
    if (digit == '+') return 62;
    if (digit == '/') return 63;
    return -1;
}

// Standard base64 with its padding; nullopt for anything else.
std::optional<std::string> DecodeBase64(std::string_view text) {
    // Guarantees that text[at + 3] exists in every group below. An empty text passes and decodes
    // to no bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        // Padding counts in the last group only, and the third character only when the fourth is
        // '=' as well: "AQ==" has two, while "AQ=A" has none and fails on its '='.
        const int padding = last ? (text[at + 3] == '=') + (text[at + 3] == '=' && text[at + 2] == '=') : 0;
        unsigned group = 0;
        for (int i = 0; i < 4; ++i) {
            // Padding enters as zero bits so that the real digits keep their places: "AQI=" gives
            // the group 0x010200, of which the lines below keep 01 02.
            const int value = i >= 4 - padding ? 0 : Base64Value(text[at + i]);
            if (value < 0) return std::nullopt;
            group = group << 6 | static_cast<unsigned>(value);
        }
        bytes += static_cast<char>(group >> 16);
        if (padding < 2) bytes += static_cast<char>(group >> 8 & 0xFF);
        if (padding < 1) bytes += static_cast<char>(group & 0xFF);
    }
    return bytes;
}

// In fixed notation with six decimals: a finite double takes at most 317
// characters so.
void AppendSeconds(std::string &out, double seconds) {
    char text[320];
    const auto result = std::to_chars(text, text + sizeof text, std::isfinite(seconds) && seconds > 0 ? seconds : 0.0,
                                      std::chars_format::fixed, 6);
    out.append(text, result.ptr);
}

// Starts with a comma, so an earlier member must already stand in the line.
void AppendField(std::string &out, std::string_view key, std::string_view text) {
    out += ',';
    AppendJsonString(out, key);
    out += ':';
    AppendJsonString(out, text);
}

// ---- Reading ----

using Value = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string>;

// The members of one line's object, taken as the parser meets them
// (nlohmann's SAX interface). A line holds one object of plain values: an
// array or an object inside it stops the parse at once, so that nesting
// costs no depth.
class LineReader {
public:
    using json = nlohmann::json;

    // The parser goes on while these callbacks return true and stops at the first false; Take and
    // Refuse return what it needs.
    bool null() { return Take(std::monostate{}); }
    bool boolean(bool value) { return Take(value); }
    // The parser reports a negative integer here and any other through number_unsigned, so a
    // status of -1 and one of 0 arrive as different types; Members accepts both.
    bool number_integer(json::number_integer_t value) { return Take(static_cast<std::int64_t>(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return Take(static_cast<std::uint64_t>(value)); }
    bool number_float(json::number_float_t value, const json::string_t &) { return Take(static_cast<double>(value)); }
    bool string(json::string_t &value) { return Take(std::move(value)); }
    // JSON text has no binary values; the SAX interface asks for the callback all the same.
    bool binary(json::binary_t &) { return Refuse("holds binary data"); }
    // The assignment yields true, so the first brace both marks the object as opened and lets the
    // parse go on.
    bool start_object(std::size_t) { return opened_ ? Refuse("holds an object inside its object") : (opened_ = true); }
    bool key(json::string_t &name) {
        // Checked before the value is read, so the emplace in Take finds the name free.
        if (members_.count(name) > 0) return Refuse("gives \"" + name + "\" twice");
        key_ = std::move(name);
        return true;
    }
    bool end_object() { return true; }
    // An array before any brace means the line is no object at all; one after it is a member of
    // the wrong kind.
    bool start_array(std::size_t) { return Refuse(opened_ ? "holds an array" : "is not a JSON object"); }
    bool end_array() { return true; }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &) {
        return Refuse("is not JSON (at its byte " + std::to_string(position) + ")");
    }

    const std::map<std::string, Value> &members() const { return members_; }
    const std::string &refusal() const { return refusal_; }

private:
    template <typename T>
    bool Take(T value) {
        // Catches a bare value as the whole line, such as 42, which is valid JSON but has no key.
        if (!opened_) return Refuse("is not a JSON object");
        members_.emplace(std::move(key_), std::move(value));
        return true;
    }

    // Keeps the first reason and returns false, so a callback can stop the parse by returning this
    // call.
    bool Refuse(std::string why) {
        if (refusal_.empty()) refusal_ = std::move(why);
        return false;
    }

    // Stays true once set, so a reader serves one line; Parse makes a new one for each.
    bool opened_ = false;
    // The name read last, waiting for its value; Take moves it into the map.
    std::string key_;
    std::map<std::string, Value> members_;
    std::string refusal_;
};

// One line's members, with the checks that every line's fields share.
class Members {
public:
    explicit Members(const std::map<std::string, Value> &members) : members_(members) {}

    bool Has(const std::string &name) const { return members_.count(name) > 0; }

    // The string `name`; `fallback` when absent. Sets the error when it is
    // there but no string.
    std::string Text(const std::string &name, std::string fallback = {}) {
        const auto found = members_.find(name);
        if (found == members_.end()) return fallback;
        if (const auto *text = std::get_if<std::string>(&found->second)) return *text;
        Fail("\"" + name + "\" is not a string");
        // The caller goes on with the fallback; the failure shows when it looks at error() after
        // its last field.
        return fallback;
    }

    // The whole number `name`, which must lie in [low, high].
    std::optional<std::int64_t> Whole(const std::string &name, std::int64_t low, std::int64_t high) {
        const auto found = members_.find(name);
        if (found == members_.end()) return Fail("\"" + name + "\" is missing"), std::nullopt;
        std::optional<std::int64_t> whole;
        if (const auto *value = std::get_if<std::int64_t>(&found->second)) whole = *value;
        // A number above the signed range leaves `whole` unset and is refused below, where a plain
        // cast would make it negative.
        if (const auto *value = std::get_if<std::uint64_t>(&found->second);
            value != nullptr && *value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            whole = static_cast<std::int64_t>(*value);
        }
        // One message serves every way to fail: another type (1.0 counts as a fraction, not as a
        // whole number), too large a number, or one outside the range.
        if (!whole || *whole < low || *whole > high) {
            Fail("\"" + name + "\" is not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
            return std::nullopt;
        }
        return whole;
    }

    // The number `name`, finite and not negative.
    double Seconds(const std::string &name) {
        const auto found = members_.find(name);
        if (found == members_.end()) return Fail("\"" + name + "\" is missing"), 0.0;
        // Stays negative when the member is no number, so a wrong type fails the same check as a
        // negative time.
        double seconds = -1;
        if (const auto *value = std::get_if<double>(&found->second)) seconds = *value;
        if (const auto *value = std::get_if<std::int64_t>(&found->second)) seconds = static_cast<double>(*value);
        if (const auto *value = std::get_if<std::uint64_t>(&found->second)) seconds = static_cast<double>(*value);
        // Written as a negation so that a NaN, for which every comparison is false, fails too.
        if (!(seconds >= 0) || !std::isfinite(seconds)) Fail("\"" + name + "\" is not a number of seconds");
        return seconds;
    }

    // The first failure wins, so the reader functions can check all their fields and still report
    // the earliest.
    void Fail(std::string why) {
        if (error_.empty()) error_ = std::move(why);
    }

    const std::string &error() const { return error_; }

private:
    // A reference into the LineReader, which must outlive this object.
    const std::map<std::string, Value> &members_;
    std::string error_;
};

// The order of checks decides the message: a foreign JSON file is told that it is no recording,
// and a newer version is named before a field it may have changed can fail. A missing version, or
// one below 1, is noted in `members` and refused at the end.
bool ReadHeader(Members members, Header &header, std::string &error) {
    if (members.Text("format") != kFormat) {
        error = "is not the first line of a recording: its \"format\" is not \"" + std::string(kFormat) + "\"";
        return false;
    }
    const std::optional<std::int64_t> version = members.Whole("version", 1, std::numeric_limits<std::int32_t>::max());
    if (version && *version > kVersion) {
        error = "holds version " + std::to_string(*version) + " of the format; this driver reads version " +
                std::to_string(kVersion);
        return false;
    }
    // These may be absent and are then empty; only a value that is no string is an error.
    header.resource = members.Text("resource");
    header.maker = members.Text("maker");
    header.model = members.Text("model");
    header.serial = members.Text("serial");
    header.firmware = members.Text("firmware");
    header.driver = members.Text("driver");
    // Whole treats an absent member as an error, so this optional one is asked for only when
    // present.
    if (members.Has("unrecorded")) {
        header.unrecorded = static_cast<std::uint64_t>(
            members.Whole("unrecorded", 0, std::numeric_limits<std::int64_t>::max()).value_or(0));
    }
    error = members.error();
    return error.empty();
}

// Needs "t", "dir" and "status"; "text" and "base64" may be absent, which gives a transfer without
// bytes.
bool ReadExchange(Members members, Exchange &exchange, std::string &error) {
    exchange.seconds = members.Seconds("t");
    const std::string direction = members.Text("dir");
    if (direction == "write" || direction == "read") {
        exchange.direction = direction == "write" ? Direction::Write : Direction::Read;
    } else {
        // An absent "dir" reads as an empty string and ends here as well.
        members.Fail("\"dir\" is neither \"write\" nor \"read\"");
    }
    // Joins the two parts in the order in which ExchangeLine split them: "text" of "OK" and
    // "base64" of "AQI=" give the four bytes 'O', 'K', 01, 02.
    exchange.bytes = members.Text("text");
    if (members.Has("base64")) {
        const std::optional<std::string> block = DecodeBase64(members.Text("base64"));
        if (block) {
            exchange.bytes += *block;
        } else {
            // A "base64" that is no string does not come here: Text notes that failure and returns
            // an empty string, which decodes.
            members.Fail("\"base64\" is not base64");
        }
    }
    // The range is that of a signed 32-bit number, so VISA's negative error codes pass and the
    // cast loses nothing.
    exchange.status = static_cast<ViStatus>(
        members.Whole("status", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())
            .value_or(0));
    error = members.error();
    return error.empty();
}

// Parses one line into its members; false with the reason.
bool ReadMembers(std::string_view line, LineReader &reader, std::string &error) {
    // The parser also wants the line to end after the object, so a second object on the same line
    // is an error.
    const bool parsed = nlohmann::json::sax_parse(line.begin(), line.end(), &reader);
    if (parsed && reader.refusal().empty()) return true;
    error = reader.refusal().empty() ? "is not a JSON object" : reader.refusal();
    return false;
}

std::string Escaped(std::string_view bytes) {
    std::string text;
    AppendEscaped(text, bytes, Escapes::Message);
    return text;
}

}  // namespace

// Each string goes through AppendJsonString, so a quote or a line feed inside a field cannot end
// the string or the line early.
std::string HeaderLine(const Header &header) {
    std::string line = "{\"format\":";
    AppendJsonString(line, kFormat);
    line += ",\"version\":" + std::to_string(kVersion);
    AppendField(line, "driver", header.driver);
    AppendField(line, "resource", header.resource);
    AppendField(line, "maker", header.maker);
    AppendField(line, "model", header.model);
    AppendField(line, "serial", header.serial);
    AppendField(line, "firmware", header.firmware);
    line += ",\"unrecorded\":" + std::to_string(header.unrecorded) + "}\n";
    return line;
}

std::string ExchangeLine(const Exchange &exchange) {
    const std::string_view bytes = exchange.bytes;
    const std::size_t text = TextPrefixLength(bytes);
    std::string line;
    // A first estimate that spares most growth: 64 for the fixed parts, and four digits for every
    // three bytes of base64. Escapes can still make the line longer.
    line.reserve(64 + bytes.size() + (bytes.size() - text) / 3 * 4);
    line = "{\"t\":";
    AppendSeconds(line, exchange.seconds);
    line += exchange.direction == Direction::Write ? ",\"dir\":\"write\",\"text\":" : ",\"dir\":\"read\",\"text\":";
    AppendJsonString(line, bytes.substr(0, text));
    // "text" is written even when empty, "base64" only when bytes are left for it.
    if (text < bytes.size()) {
        line += ",\"base64\":";
        AppendBase64(line, bytes.substr(text));
    }
    line += ",\"status\":" + std::to_string(exchange.status) + "}\n";
    return line;
}

bool Parse(std::string_view text, Recording &recording, std::string &error) {
    recording = {};
    if (text.size() > kMaxFileBytes) {
        error = "the file is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
        return false;
    }
    bool headed = false;
    for (std::size_t at = 0; at < text.size();) {
        // A last line without a line feed ends at the end of the text. In "a\nb" the lines are [0,
        // 1) and [2, 3); a line feed at the very end starts no further line.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Counted before blank lines are skipped, so the numbers in messages match those of a text
        // editor.
        const std::size_t number = ++recording.lines;
        // Accepts files with CR LF line ends; a carriage return that belongs to a transfer is
        // escaped in the JSON and not touched.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto fail = [&](const std::string &why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        // Checked before the parser sees the line, which bounds the work and memory one line can
        // cost.
        if (line.size() > kMaxLineBytes) return fail("is longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB");
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        LineReader reader;
        std::string why;
        if (!ReadMembers(line, reader, why)) return fail(why);
        if (!headed) {
            if (!ReadHeader(Members(reader.members()), recording.header, why)) return fail(why);
            headed = true;
            continue;
        }
        Exchange exchange;
        exchange.line = number;
        if (!ReadExchange(Members(reader.members()), exchange, why)) return fail(why);
        // Reached only by a complete transfer, so after a failure the list holds just those of the
        // lines before.
        recording.exchanges.push_back(std::move(exchange));
    }
    if (!headed) {
        error = "the file holds no first line of a recording";
        return false;
    }
    return true;
}

// Only a space counts as the blank, not a tab. "C1:BSWV FRQ,1000\n" gives "C1:BSWV", its line feed
// going with the parameters; "*IDN?\n" has no space and loses the line feed in the loop. The
// result points into the caller's bytes.
std::string_view CommandHeader(std::string_view command) {
    const std::size_t blank = command.find(' ');
    if (blank != std::string_view::npos) return command.substr(0, blank);
    while (!command.empty() && (command.back() == '\r' || command.back() == '\n')) command.remove_suffix(1);
    return command;
}

std::string Excerpt(std::string_view bytes, std::size_t from) {
    if (bytes.size() <= kExcerptBytes) return "\"" + Escaped(bytes) + "\"";
    // Starts a quarter of the excerpt, 12 bytes, before `from`, but early enough to fill all 48.
    // Of 100 bytes, `from` 50 shows 38 to 85, `from` 95 shows 52 to 99 and `from` 5 starts at 0.
    const std::size_t start =
        std::min(from > kExcerptBytes / 4 ? from - kExcerptBytes / 4 : 0, bytes.size() - kExcerptBytes);
    const bool cut_front = start > 0, cut_back = start + kExcerptBytes < bytes.size();
    return std::string(cut_front ? "\"..." : "\"") + Escaped(bytes.substr(start, kExcerptBytes)) +
           (cut_back ? "...\"" : "\"") + " (" + std::to_string(bytes.size()) + " bytes)";
}

}  // namespace vq::visa::recording
