/*
 * Registers each argument with CLI11 and keeps its text in an Arg entry that the parser fills in,
 * so that a command's action can later read what was typed, or the default, through the reference
 * it got when the command was defined.
 */
#include "cli/arguments.h"

namespace vq::cli {

Arg &Args::Add(CLI::App *command, const std::string &name, const std::string &help, const char *fallback,
               Names choices) {
    // CLI11 keeps a reference to `arg.text` and callers keep one to `arg`; growing a deque at its
    // end moves neither.
    Arg &arg = args_.emplace_back();
    // "--frequency,--freq" gives "--frequency"; without a comma, find returns npos and the whole
    // name is kept.
    arg.name = name.substr(0, name.find(','));
    arg.text = fallback != nullptr ? fallback : "";
    arg.choices = choices;
    arg.option = command->add_option(name, arg.text, help);
    if (fallback == nullptr) arg.option->required();
    // An empty default means none, so the help does not show it.
    if (fallback != nullptr && *fallback != '\0') arg.option->capture_default_str();
    return arg;
}

Arg &Args::AddPath(CLI::App *command, const std::string &name, const std::string &help, const char *fallback) {
    Arg &arg = Add(command, name, help, fallback);
    arg.path = true;
    return arg;
}

const bool &Args::Flag(CLI::App *command, const std::string &name, const std::string &help) {
    // A vector<bool> could not hand out the real bool that CLI11 and the caller both refer to.
    bool &flag = flags_.emplace_back(false);
    command->add_flag(name, flag, help);
    return flag;
}

const Arg *Args::Find(const CLI::Option *option) const {
    for (const Arg &arg : args_) {
        if (arg.option == option) return &arg;
    }
    return nullptr;
}

const Given *Arg::typed() const { return given() ? this : nullptr; }

}  // namespace vq::cli
