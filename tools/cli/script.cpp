// run and shell: the lines of a file, the standard input or a terminal, each
// a subcommand, on one connection; the shell's own words help, exit and quit.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/line_reader.h"
#include "cli/program.h"
#include "front/escapes.h"
#include "front/text_lines.h"

#if defined(_WIN32)
#include <io.h>
#define VQ42XX_ISATTY _isatty
#else
#include <unistd.h>
#define VQ42XX_ISATTY isatty
#endif

namespace vq::cli {

namespace {

// Runs one line of `scope`; an empty line or a comment runs nothing and gives
// kDone.
int RunLine(Context &ctx, const std::string &line, Scope scope, const std::string &prefix) {
    std::string error;
    const std::optional<std::vector<std::string>> words = SplitWords(line, error);
    if (!words) {
        ctx.Report(prefix + error, std::nullopt);
        return kRefused;
    }
    return words->empty() ? kDone : Execute(*words, ctx, scope, prefix);
}

// The lines of `file`, read from `in`: each runs in turn; a failing one stops
// the rest unless `keep_going`. The result is the status of the line that
// stopped the run, else the highest status of any line. A file in another
// encoding than UTF-8 and a line beyond the bound are refused, and end the
// run.
int RunLines(Context &ctx, std::istream &in, const Given &file, bool keep_going) {
    TextLines lines(in);
    try {
        lines.CheckEncoding();
    } catch (const Refusal &refusal) {
        Refuse(file, refusal.what());
    }
    int worst = kDone;
    // What a line printed is flushed before the next is read, so that it
    // stands before the messages of the lines after it.
    for (; const std::optional<std::string> line = lines.Next(); ctx.out.flush()) {
        const int status = RunLine(ctx, *line, Scope::kLine, "line " + std::to_string(lines.number()) + ": ");
        if (status != kDone && !keep_going) return status;
        worst = std::max(worst, status);
    }
    return worst;
}

void DefineRun(Commands &commands) {
    commands.Define(
        commands.app(), "run", "Run the subcommands of a file, one per line, on one connection", [&](CLI::App *c) {
            const Arg &file = commands.args().AddPath(c, "file", "File of subcommands; - for the standard input");
            const bool &keep_going = commands.args().Flag(c, "--keep-going", "Run the later lines after a line failed");
            return [&](Context &ctx) {
                if (file.text == "-") {
                    ctx.input_holds_script = true;
                    return RunLines(ctx, ctx.in, file, keep_going);
                }
                std::error_code error;
                if (std::filesystem::is_directory(file.text, error)) {
                    throw Failure("cannot read " + QuotedPath(file.text) + ": it is a directory");
                }
                std::ifstream in(file.text, std::ios::binary);
                if (!in) throw Failure("cannot read " + QuotedPath(file.text) + ": " + std::strerror(errno));
                return RunLines(ctx, in, file, keep_going);
            };
        });
}

bool EndsShell(const std::string &word) { return word == "exit" || word == "quit"; }

// help, or help and a subcommand's words: the help of the shell's subcommands
// or of that one. A word that names no subcommand is refused.
int ShowHelp(Context &ctx, const std::vector<std::string> &words) {
    const CommandTree tree(Scope::kShell);
    const CLI::App *at = &tree.app;
    for (const std::string &word : words) {
        const auto named = at->get_subcommands([&word](const CLI::App *sub) { return sub->get_name() == word; });
        if (named.empty()) {
            const std::string closest = Closest(SubcommandNames(*at), word);
            ctx.Report(
                "help: no subcommand " + Quoted(word) + (closest.empty() ? "" : "; did you mean " + closest + "?"),
                std::nullopt);
            return kRefused;
        }
        at = named.front();
    }
    std::vector<std::string> asked = words;
    asked.push_back("--help");
    return Execute(asked, ctx, Scope::kShell, "");
}

void DefineShell(Commands &commands) {
    commands.Define(commands.app(), "shell",
                    "Read subcommands interactively, one per line, on one connection; exit or quit ends",
                    [](CLI::App *) {
                        return [](Context &ctx) {
                            ctx.input_holds_script = true;
                            const bool terminal = &ctx.in == &std::cin && VQ42XX_ISATTY(0) != 0;
                            LineReader reader(ctx.in, ctx.out, terminal, ShellCandidates);
                            int status = kDone;
                            while (const std::optional<std::string> line = reader.Next("vq42xx> ")) {
                                std::string error;
                                const auto words = SplitWords(*line, error);
                                if (words && words->size() == 1 && EndsShell(words->front())) break;
                                if (words && !words->empty() && words->front() == "help") {
                                    status = ShowHelp(ctx, std::vector<std::string>(words->begin() + 1, words->end()));
                                    continue;
                                }
                                status = RunLine(ctx, *line, Scope::kShell, "");
                            }
                            return status;
                        };
                    });
}

}  // namespace

std::optional<std::vector<std::string>> SplitWords(std::string_view line, std::string &error) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (in_word) words.push_back(std::exchange(word, {}));
            in_word = false;
        } else if (c == '#' && !in_word) {
            break;
        } else if (c == '\'' || c == '"') {
            const std::size_t end = line.find(c, i + 1);
            std::size_t close = end;
            if (c == '"') {
                close = i + 1;
                for (; close < line.size() && line[close] != '"'; ++close) {
                    if (line[close] == '\\' && close + 1 < line.size() &&
                        (line[close + 1] == '"' || line[close + 1] == '\\')) {
                        ++close;
                    }
                    word += line[close];
                }
                if (close >= line.size()) close = std::string_view::npos;
            } else if (end != std::string_view::npos) {
                word += line.substr(i + 1, end - i - 1);
            }
            if (close == std::string_view::npos) {
                error = std::string("unterminated ") + c + " quote";
                return std::nullopt;
            }
            i = close;
            in_word = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

void DefineScripts(Commands &commands) {
    DefineRun(commands);
    DefineShell(commands);
}

}  // namespace vq::cli
