// The arguments of the subcommands as the user gave them, declared on CLI11,
// and their conversion into the values the session API takes: quantities
// with SI prefixes, whole numbers and names of the code sets, each checked
// against the table of limits.
#pragma once

#include <CLI/CLI.hpp>
#include <deque>
#include <initializer_list>
#include <string>

#include "names.h"
#include "outcome.h"
#include "value_limits.h"

namespace vq::cli {

// One argument, as given or as its default.
struct Arg : Given {
    CLI::Option *option = nullptr;
    Names choices;  // the names it takes, for completion; empty for others

    bool given() const { return option->count() > 0; }
};

// The arguments of one command line; they stay where they are while it runs.
class Args {
public:
    // A positional argument or an option ("--freq") of `command`: required
    // when `fallback` is null, else optional with that default ("": none).
    Arg &Add(CLI::App *command, const std::string &name, const std::string &help, const char *fallback = nullptr,
             Names choices = {});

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

// A real value and the limit it was checked against before the model was
// known; CheckModel checks the ranges that end at the model's ceiling.
struct Real {
    const Arg *arg;
    double value;
    const Limit *limit;
};

// The conversions; each throws a Refusal that names the argument and says why.
// Quantity checks `limit` as far as it can without a model.
Real Quantity(const Arg &arg, const char *unit, const Limit &limit);
double Number(const Arg &arg, const char *unit);  // syntax only, for values whose limit depends on others
int Integer(const Arg &arg, const Limit &limit);
int Choice(const Arg &arg, Names names);  // the code of the name, in any letter case

// Checks each of `reals` whose range ends at the ceiling of `model`.
void CheckModel(std::initializer_list<const Real *> reals, const Model &model);

// A setting and whether `kind` ("fm modulation") uses it; one given that it
// does not use is refused.
struct Use {
    const Arg *setting;
    bool used;
};
void RefuseUnused(const std::string &kind, std::initializer_list<Use> settings);

}  // namespace vq::cli
