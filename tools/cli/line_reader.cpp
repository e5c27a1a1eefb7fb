#include "cli/line_reader.h"

#include <cstdlib>
#include <cstring>

#if defined(VQ42XX_WITH_LIBEDIT)
#include <editline/readline.h>
#endif

namespace vq::cli {

#if defined(VQ42XX_WITH_LIBEDIT)
namespace {

// The editing library calls back without a context of the caller's: the
// completer of the line being read, and the candidates of the word being
// completed with the next one to hand out.
Completer active_completer = nullptr;
std::vector<std::string> candidates;
std::size_t next_candidate = 0;

char *NextCandidate(const char *, int state) {
    if (state == 0) next_candidate = 0;
    return next_candidate < candidates.size() ? strdup(candidates[next_candidate++].c_str()) : nullptr;
}

// The matches of the word that ends at `end`; none lets the library complete
// a file name.
char **Complete(const char *word, int, int end) {
    candidates = active_completer(std::string_view(rl_line_buffer, static_cast<std::size_t>(end)));
    rl_attempted_completion_over = candidates.empty() ? 0 : 1;
    return candidates.empty() ? nullptr : rl_completion_matches(word, NextCandidate);
}

// Words are split at blanks only, as the shell splits its lines.
char kWordBreaks[] = " \t";

}  // namespace
#endif

std::optional<std::string> LineReader::Next(const char *prompt) {
    out_.flush();  // what the lines before printed stands before this one's prompt and messages
#if defined(VQ42XX_WITH_LIBEDIT)
    if (terminal_) {
        active_completer = completer_;
        rl_attempted_completion_function = completer_ != nullptr ? Complete : nullptr;
        rl_completer_word_break_characters = kWordBreaks;
        char *read = readline(prompt);
        if (read == nullptr) return std::nullopt;
        std::string line = read;
        std::free(read);
        if (!line.empty()) add_history(line.c_str());
        return line;
    }
#endif
    if (terminal_) out_ << prompt << std::flush;
    std::optional<std::string> line = lines_.Next();
    if (line && !line->empty() && line->back() == '\r') line->pop_back();
    return line;
}

}  // namespace vq::cli
