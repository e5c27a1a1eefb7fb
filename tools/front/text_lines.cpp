/*
 * Splits a byte stream into numbered lines of bounded length. CheckEncoding has to look at the
 * first bytes to find a mark; what it reads and does not drop stays in ahead_, and Take hands that
 * out before it goes back to the stream, so Next sees one unbroken input.
 */
#include "front/text_lines.h"

#include <array>
#include <string_view>

#include "front/outcome.h"

namespace vq::front {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

struct Mark {
    std::string_view bytes;
    const char *encoding;
};

// The marks of the encodings the program does not read; UTF-32's before
// UTF-16's, whose little-endian mark starts UTF-32's.
constexpr std::array<Mark, 4> kOtherEncodings = {{
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32 (little-endian)"},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32 (big-endian)"},
    {"\xFF\xFE", "UTF-16 (little-endian)"},
    {"\xFE\xFF", "UTF-16 (big-endian)"},
}};

}  // namespace

void TextLines::CheckEncoding() {
    // Four bytes hold the longest mark. Stopping at a line end avoids waiting for a second line:
    // "5\n" ends the loop after two bytes.
    while (ahead_.size() < 4 && (ahead_.empty() || ahead_.back() != '\n')) {
        const int byte = in_.rdbuf()->sbumpc();
        if (byte == std::char_traits<char>::eof()) break;
        ahead_.push_back(static_cast<char>(byte));
    }
    for (const Mark &mark : kOtherEncodings) {
        if (ahead_.starts_with(mark.bytes)) {
            throw Refusal(std::string("the file is ") + mark.encoding + " text; save it as UTF-8 or ASCII");
        }
    }
    if (ahead_.starts_with(kUtf8Mark)) ahead_.erase(0, kUtf8Mark.size());
}

int TextLines::Take() {
    // The cast keeps a byte 0xFF from looking like EOF.
    if (taken_ < ahead_.size()) return static_cast<unsigned char>(ahead_[taken_++]);
    return in_.rdbuf()->sbumpc();
}

std::optional<std::string> TextLines::Next() {
    std::string line;
    int byte = Take();
    if (byte == std::char_traits<char>::eof()) return std::nullopt;
    ++number_;
    for (; byte != std::char_traits<char>::eof() && byte != '\n'; byte = Take()) {
        // Tested before the byte is added, so exactly kMaxLineBytes pass.
        if (line.size() == kMaxLineBytes) {
            throw Refusal("line " + std::to_string(number_) + ": longer than " + std::to_string(kMaxLineBytes) +
                          " bytes");
        }
        line.push_back(static_cast<char>(byte));
    }
    return line;
}

}  // namespace vq::front
