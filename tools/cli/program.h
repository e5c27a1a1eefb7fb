// One command line of the program, or of a line of a run or a shell, parsed
// and run on a Context.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/context.h"

namespace vq::cli {

// kProgram: the program's own command line, with the options that choose the
// instrument and the commands of the program alone (run, shell, demo, panel).
// kLine: a line of a run, on the connection of the program. kShell: a line of
// the shell, as kLine, its help naming the shell's own words (help, exit).
enum class Scope { kProgram, kLine, kShell };

// Flags a line may give for itself.
struct LineFlags {
    bool json = false, trace = false;
};

// Declares the options and subcommands of `scope` on `app`, the program's
// options bound to `options`, those of a line to `flags`.
void DeclareProgram(CLI::App &app, Commands &commands, Scope scope, Options &options, LineFlags &flags);

// The subcommands and options of `scope`, declared, for looking them up.
struct CommandTree {
    explicit CommandTree(Scope scope) : commands(app) { DeclareProgram(app, commands, scope, options, flags); }

    CLI::App app{"", "vq42xx"};
    Commands commands;
    Options options;
    LineFlags flags;
};

// Parses `words` as a command line of `scope` and runs its command; returns
// its exit status. Messages start with `prefix` ("line 3: ").
int Execute(const std::vector<std::string> &words, Context &ctx, Scope scope, const std::string &prefix);

// Splits a line into words as a shell does: blanks separate them, '...' and
// "..." quote (in the latter \" and \\ escape), a backslash outside quotes
// takes the next character as it is, and a # that starts a word starts a
// comment. nullopt for an unterminated quote; then `error` says so.
std::optional<std::vector<std::string>> SplitWords(std::string_view line, std::string &error);

// The candidates for the last of `words` (the words after the program's
// name, or a line's words in `scope`), for the bash completion; none where a
// file name goes.
std::vector<std::string> CompletionCandidates(const std::vector<std::string> &words, Scope scope = Scope::kProgram);

// The candidates for the word at the end of `line`, a line of the shell up to
// the cursor: those of CompletionCandidates, the shell's words help, exit
// and quit, and after help the subcommands. None inside an open quote.
std::vector<std::string> ShellCandidates(std::string_view line);

// The words of `command` below the program: "arb download".
std::string CommandPath(const CLI::App &command);

// The OPTIONS and COMMANDS sections of the manual page, as a help2man
// include file: the program's options, and each subcommand with its
// arguments and options.
void WriteManualSections(std::ostream &out);

// The names of the subcommands of `command`, as its help lists them.
std::vector<std::string> SubcommandNames(const CLI::App &command);

// Of `names`, the one closest to the mistyped `unknown`, within a third of its
// length in edits; empty when none is.
std::string Closest(const std::vector<std::string> &names, const std::string &unknown);

}  // namespace vq::cli
