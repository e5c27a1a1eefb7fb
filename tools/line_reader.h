// The lines of the shell: read with line editing and history where standard
// input is a terminal and the build has an editing library (libedit), else
// plainly from a stream.
#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace vq::cli {

class LineReader {
public:
    // `terminal`: `in` is the standard input and a terminal, where a prompt
    // is shown.
    LineReader(std::istream &in, std::ostream &out, bool terminal) : in_(in), out_(out), terminal_(terminal) {}

    // The next line, its line end removed; nullopt at the end of the input.
    std::optional<std::string> Next(const char *prompt);

private:
    std::istream &in_;
    std::ostream &out_;
    bool terminal_;
};

}  // namespace vq::cli
