// The arguments of the subcommands as the user gave them, declared on CLI11;
// settings.h converts them into the values the session API takes.
#pragma once

#include <CLI/CLI.hpp>
#include <deque>
#include <string>

#include "front/names.h"
#include "front/outcome.h"
#include "front/settings.h"

namespace vq::cli {

// The program is one of the front ends: their shared modules are its own.
using namespace front;

// One argument, as given or as its default.
struct Arg : Given {
    CLI::Option *option = nullptr;
    Names choices;  // the names it takes, for completion; empty for others

    bool given() const { return option->count() > 0; }
    // This argument when given, else null, as settings.h takes them.
    const Given *typed() const;
};

// The arguments of one command line; they stay where they are while it runs.
class Args {
public:
    // A positional argument or an option of `command`: required when
    // `fallback` is null, else optional with that default ("": none). An
    // option's spellings come separated by commas, the one messages name
    // first ("--frequency,--freq").
    Arg &Add(CLI::App *command, const std::string &name, const std::string &help, const char *fallback = nullptr,
             Names choices = {});
    Arg &Add(CLI::App *command, const std::string &name, const std::string &help, const std::string &fallback,
             Names choices = {}) {
        return Add(command, name, help, fallback.c_str(), choices);
    }

    // An argument that names a file, which messages quote whole.
    Arg &AddPath(CLI::App *command, const std::string &name, const std::string &help, const char *fallback = nullptr);

    // A flag ("--volts") of `command`: true when given.
    const bool &Flag(CLI::App *command, const std::string &name, const std::string &help);

    // The argument of `option`; null for options not added here.
    const Arg *Find(const CLI::Option *option) const;

private:
    std::deque<Arg> args_;
    std::deque<bool> flags_;
};

}  // namespace vq::cli
