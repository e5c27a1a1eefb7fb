// The parts of the manual page that the command tree holds, as sections of
// a help2man include file: the program's options, and an entry for each
// subcommand with its arguments and options, their help and defaults.
#include <ostream>
#include <string>
#include <string_view>

#include "cli/program.h"

namespace vq::cli {

namespace {

// `text` as roff: backslashes and hyphens escaped, and no line that starts
// with a control character.
std::string Roff(std::string_view text) {
    std::string roff;
    for (const char c : text) {
        if (c == '\\') {
            roff += "\\e";
        } else if (c == '-') {
            roff += "\\-";
        } else {
            roff += c;
        }
    }
    if (!roff.empty() && (roff.front() == '.' || roff.front() == '\'')) roff.insert(0, "\\&");
    return roff;
}

std::string Bold(std::string_view text) { return "\\fB" + Roff(text) + "\\fR"; }
std::string Italic(std::string_view text) { return "\\fI" + Roff(text) + "\\fR"; }

// "\fB\-r\fR, \fB\-\-resource\fR \fITEXT\fR"; an argument's name in italics.
std::string Term(const CLI::Option &option) {
    if (option.get_positional()) return Italic(option.get_name());
    std::string term;
    for (const std::string &name : option.get_snames()) term += (term.empty() ? "" : ", ") + Bold("-" + name);
    for (const std::string &name : option.get_lnames()) term += (term.empty() ? "" : ", ") + Bold("--" + name);
    if (option.get_items_expected_max() > 0) term += " " + Italic(option.get_type_name());
    return term;
}

void WriteItem(std::ostream &out, const CLI::Option &option) {
    out << ".TP\n" << Term(option) << '\n' << Roff(option.get_description());
    if (!option.get_default_str().empty()) out << " (default: " << Roff(option.get_default_str()) << ")";
    out << '\n';
}

// "vq42xx arb upload \fIstore\fR \fIfile\fR [\fIOPTIONS\fR]".
std::string Synopsis(const CLI::App &command) {
    std::string synopsis = "vq42xx " + CommandPath(command);
    bool options = false;
    for (const CLI::Option *option : command.get_options()) {
        if (option == command.get_help_ptr()) continue;
        if (!option->get_positional()) {
            options = true;
        } else if (option->get_required()) {
            synopsis += " " + Italic(option->get_name());
        } else {
            synopsis += " [" + Italic(option->get_name()) + "]";
        }
    }
    return synopsis + (options ? " [" + Italic("OPTIONS") + "]" : "");
}

// The entries of the subcommands below `command` that run something: their
// synopsis and help, then their arguments and options.
void WriteEntries(std::ostream &out, const CLI::App &command) {
    for (const CLI::App *sub : command.get_subcommands([](const CLI::App *s) { return !s->get_group().empty(); })) {
        if (!SubcommandNames(*sub).empty()) {
            WriteEntries(out, *sub);
            continue;
        }
        out << ".SS \"" << Synopsis(*sub) << "\"\n" << Roff(sub->get_description()) << ".\n";
        for (const bool positional : {true, false}) {
            for (const CLI::Option *option : sub->get_options()) {
                if (option->get_positional() == positional && option != sub->get_help_ptr()) WriteItem(out, *option);
            }
        }
    }
}

}  // namespace

void WriteManualSections(std::ostream &out) {
    const CommandTree tree(Scope::kProgram);
    out << "[=OPTIONS]\n";
    for (const CLI::Option *option : tree.app.get_options()) WriteItem(out, *option);
    out << "\n[COMMANDS]\n";
    WriteEntries(out, tree.app);
}

}  // namespace vq::cli
