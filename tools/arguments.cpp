#include "arguments.h"

#include <charconv>

#include "letters.h"
#include "outcome.h"
#include "quantity.h"

namespace vq::cli {
namespace {

[[noreturn]] void Refuse(const Arg &arg, const std::string &why) { throw Refusal(arg.shown() + " refused: " + why); }

}  // namespace

Arg &Args::Add(CLI::App *command, const std::string &name, const std::string &help, const char *fallback) {
    Arg &arg = args_.emplace_back();
    arg.name = name;
    arg.text = fallback != nullptr ? fallback : "";
    arg.option = command->add_option(name, arg.text, help);
    if (fallback == nullptr) arg.option->required();
    if (fallback != nullptr && *fallback != '\0') arg.option->capture_default_str();
    return arg;
}

std::string Listed(Names names) {
    std::string listed;
    for (const char *name : names) listed += (listed.empty() ? "" : ", ") + std::string(name);
    return listed;
}

const char *NameOf(Names names, int code) {
    return code >= 0 && static_cast<std::size_t>(code) < names.size() ? names[static_cast<std::size_t>(code)] : "?";
}

double Quantity(const Arg &arg, const char *unit) {
    const std::optional<double> value = ParseQuantity(arg.text, unit);
    if (!value) {
        Refuse(arg, std::string("not a number with an optional SI prefix (") + kPrefixes + ") and unit " + unit);
    }
    return *value;
}

int Integer(const Arg &arg) {
    int value = 0;
    const char *last = arg.text.data() + arg.text.size();
    const auto [end, error] = std::from_chars(arg.text.data(), last, value);
    if (error != std::errc() || end != last) Refuse(arg, "not a whole number");
    return value;
}

int Choice(const Arg &arg, Names names) {
    for (std::size_t code = 0; code < names.size(); ++code) {
        if (EqualsNoCase(arg.text, names[code])) return static_cast<int>(code);
    }
    Refuse(arg, "not one of " + Listed(names));
}

}  // namespace vq::cli
