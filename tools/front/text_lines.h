// The lines of text files as users save them, read with a bound: a line
// longer than kMaxLineBytes is refused, so that input without line ends (a
// device such as /dev/zero) is read no further than that.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>

namespace vq::front {

inline constexpr std::size_t kMaxLineBytes = 64 * 1024;

class TextLines {
public:
    explicit TextLines(std::istream &in) : in_(in) {}

    // Reads the start of a file: skips a UTF-8 byte-order mark, and throws a
    // Refusal naming the encoding of a file that starts with the mark of
    // UTF-16 or UTF-32 ("the file is UTF-16 (little-endian) text; save it as
    // UTF-8 or ASCII"). Called before the first line, if at all.
    void CheckEncoding();

    // The next line without its '\n'; nullopt at the end of the input. Throws
    // the Refusal "line 3: longer than 65536 bytes" for a longer line.
    std::optional<std::string> Next();

    // The number of the line Next read last, from 1.
    std::size_t number() const { return number_; }

private:
    // The next byte: those CheckEncoding read ahead first. EOF at the end.
    int Take();

    std::istream &in_;
    std::string ahead_;  // the bytes CheckEncoding read and kept for the first line
    std::size_t taken_ = 0;
    std::size_t number_ = 0;
};

}  // namespace vq::front
