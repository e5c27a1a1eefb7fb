// The lines of the shell: read with line editing, history and completion
// where standard input is a terminal and the build has an editing library
// (libedit), else plainly from a stream.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "front/text_lines.h"

namespace vq::cli {

// The program is one of the front ends: their shared modules are its own.
using namespace front;

// The candidates for the word at the end of `line`, the line up to the
// cursor; none for a file name.
using Completer = std::vector<std::string> (*)(std::string_view line);

class LineReader {
public:
    // `terminal`: `in` is the standard input and a terminal, where a prompt
    // is shown, and with line editing Tab completes from `completer` (else a
    // file name).
    LineReader(std::istream &in, std::ostream &out, bool terminal, Completer completer = nullptr)
        : lines_(in), out_(out), terminal_(terminal), completer_(completer) {}

    // Flushes the output, then reads the next line, its line end removed;
    // nullopt at the end of the input.
    // Throws a Refusal for a line longer than kMaxLineBytes (text_lines.h).
    std::optional<std::string> Next(const char *prompt);

private:
    TextLines lines_;
    std::ostream &out_;
    bool terminal_;
    Completer completer_;
};

}  // namespace vq::cli
