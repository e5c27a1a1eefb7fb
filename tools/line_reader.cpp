/*
 * Gives the next input line, through readline with its history or through std::getline, with
 * nullopt as the end of input on both paths.
 */
#include "line_reader.h"

#include <cstdlib>

#if defined(VQ42XX_WITH_LIBEDIT)
#include <editline/readline.h>
#endif

namespace vq::cli {

std::optional<std::string> LineReader::Next(const char *prompt) {
#if defined(VQ42XX_WITH_LIBEDIT)
    if (terminal_) {
        char *read = readline(prompt);
        if (read == nullptr) return std::nullopt;
        std::string line = read;
        // readline allocates the line with malloc, so it is copied and then freed here.
        std::free(read);
        if (!line.empty()) add_history(line.c_str());
        return line;
    }
#endif
    if (terminal_) out_ << prompt << std::flush;
    std::string line;
    if (!std::getline(in_, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace vq::cli
