/*
 * Ties CLI11 options to records of their text and turns that text into checked numbers and codes.
 * Add hands CLI11 a reference to the record's text, so the records sit in deques, which do not
 * move their elements when they grow at the end. Once the command line is parsed, the conversions
 * read the text and report a failure against the argument it came from. Ranges are first checked
 * without a model, and CheckModel checks them again when it is known.
 */
#include "arguments.h"

#include "quantity.h"

namespace vq::cli {

Arg &Args::Add(CLI::App *command, const std::string &name, const std::string &help, const char *fallback,
               Names choices) {
    Arg &arg = args_.emplace_back();
    arg.name = name;
    arg.text = fallback != nullptr ? fallback : "";
    arg.choices = choices;
    arg.option = command->add_option(name, arg.text, help);
    if (fallback == nullptr) arg.option->required();
    if (fallback != nullptr && *fallback != '\0') arg.option->capture_default_str();
    return arg;
}

Arg &Args::AddPath(CLI::App *command, const std::string &name, const std::string &help, const char *fallback) {
    Arg &arg = Add(command, name, help, fallback);
    arg.path = true;
    return arg;
}

const bool &Args::Flag(CLI::App *command, const std::string &name, const std::string &help) {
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

double Number(const Arg &arg, const char *unit) {
    const std::optional<double> value = ParseQuantity(arg.text, unit);
    if (!value) {
        Refuse(arg, std::string("not a finite number with an optional SI prefix (") + kPrefixes + ") and unit " + unit);
    }
    return *value;
}

Real Quantity(const Arg &arg, const char *unit, const Limit &limit) {
    const double value = Number(arg, unit);
    CheckLimit(arg, value, limit, nullptr);
    return {&arg, value, &limit};
}

int Integer(const Arg &arg, const Limit &limit) {
    const Whole whole = ParseWhole(arg.text);
    if (whole.kind == Whole::kNotWhole) Refuse(arg, "not a whole number");
    // A number too large to hold has no usable value, so one just above the limit takes its place
    // and fails the range check: for a limit ending at 2 that is 3. The user then reads about the
    // range, not about syntax.
    const double value = whole.kind == Whole::kTooLarge ? limit.high + 1 : static_cast<double>(whole.value);
    CheckLimit(arg, value, limit, nullptr);
    return static_cast<int>(whole.value);
}

int Choice(const Arg &arg, Names names) {
    const int code = CodeOf(names, arg.text);
    if (code < 0) Refuse(arg, "not one of " + Listed(names));
    return code;
}

void CheckModel(std::initializer_list<const Real *> reals, const Model &model) {
    for (const Real *real : reals) CheckLimit(*real->arg, real->value, *real->limit, &model);
}

void RefuseUnused(const std::string &kind, std::initializer_list<Use> settings) {
    for (const Use &use : settings) {
        if (use.setting->given() && !use.used) Refuse(*use.setting, kind + " has no such setting");
    }
}

}  // namespace vq::cli
