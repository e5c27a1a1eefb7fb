// Settings as tables: each field names its key, the member of a settings
// struct that holds it and what it accepts, so one parser reads every
// NAME,value list and one renderer writes every reply.
#pragma once

#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "sim/values.h"

namespace vq::sim {

// The error record's codes, as an instrument's error queue numbers them.
enum class ErrorCode {
    Malformed = -102,
    UnknownHeader = -113,
    BlockLength = -161,
    OutOfRange = -222,
    Overflow = -350,
    Interrupted = -410,
};

struct Error {
    ErrorCode code;
    std::string detail;  // what was refused, printable
};

// The result of applying something: nullopt when it was accepted.
using Outcome = std::optional<Error>;

// An error whose detail is `detail` made printable.
Error MakeError(ErrorCode code, std::string_view detail);

// The error record's entry: "<code>,<description>: <detail>".
std::string Describe(const Error &error);

// A manual trigger: the keyword ON counts one more in the member.
template <typename Target>
struct Counter {
    int Target::*member;
};

// One setting of the struct `Target`: its key, the member that keeps it and
// what it accepts. Made by the functions below.
template <typename Target>
struct Field {
    std::string_view key;
    std::variant<double Target::*, int Target::*, std::string_view Target::*, Counter<Target>> member;
    std::string_view unit = {};   // a real's unit, accepted behind the number and shown in replies
    double min = 0.0, max = 0.0;  // a number's range, bounds included
    bool up_to_model_frequency = false;  // max is the model's highest frequency
    std::span<const std::string_view> words = {};  // a keyword's choices
};

template <typename Target>
constexpr Field<Target> Real(std::string_view key, double Target::*member, std::string_view unit, double min,
                             double max) {
    return {key, member, unit, min, max};
}

// A frequency from `min` to the model's highest.
template <typename Target>
constexpr Field<Target> Frequency(std::string_view key, double Target::*member, double min) {
    return {key, member, "HZ", min, 0.0, true};
}

template <typename Target>
constexpr Field<Target> Integer(std::string_view key, int Target::*member, int min, int max) {
    return {key, member, {}, static_cast<double>(min), static_cast<double>(max)};
}

template <typename Target>
constexpr Field<Target> Word(std::string_view key, std::string_view Target::*member,
                             std::span<const std::string_view> words) {
    return {key, member, {}, 0.0, 0.0, false, words};
}

template <typename Target>
constexpr Field<Target> Trigger(std::string_view key, int Target::*member) {
    return {key, Counter<Target>{member}};
}

// The choice that `text` names, in the table's spelling.
std::optional<std::string_view> FindWord(std::span<const std::string_view> words, std::string_view text);

namespace detail {

template <typename... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
template <typename... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace detail

// Stores the value `text` in the field's member of `target`.
template <typename Target>
Outcome Assign(const Field<Target> &field, std::string_view text, Target &target, double model_frequency) {
    const double max = field.up_to_model_frequency ? model_frequency : field.max;
    const std::string pair = std::string(field.key) + "," + std::string(text);
    const auto refused = [&] { return MakeError(ErrorCode::OutOfRange, pair); };
    const auto malformed = [&] { return MakeError(ErrorCode::Malformed, pair); };
    return std::visit(
        detail::Overloaded{
            [&](double Target::*member) -> Outcome {
                const std::optional<double> value = ParseReal(text, field.unit);
                if (!value) return malformed();
                if (!(field.min <= *value && *value <= max)) return refused();
                target.*member = *value;
                return std::nullopt;
            },
            [&](int Target::*member) -> Outcome {
                const std::optional<long long> value = ParseInteger(text);
                if (!value) return malformed();
                if (!(field.min <= static_cast<double>(*value) && static_cast<double>(*value) <= max)) return refused();
                target.*member = static_cast<int>(*value);
                return std::nullopt;
            },
            [&](std::string_view Target::*member) -> Outcome {
                const std::optional<std::string_view> word = FindWord(field.words, text);
                if (!word) return refused();
                target.*member = *word;
                return std::nullopt;
            },
            [&](Counter<Target> counter) -> Outcome {
                if (!EqualsNoCase(text, "ON")) return refused();
                ++(target.*counter.member);
                return std::nullopt;
            },
        },
        field.member);
}

// The entry of `table` (a range of anything with a member `key`, such as
// Field) whose key is `key` in any case, or null.
template <typename Table>
auto FindKey(const Table &table, std::string_view key) -> decltype(&*std::begin(table)) {
    for (const auto &entry : table) {
        if (EqualsNoCase(entry.key, key)) return &entry;
    }
    return nullptr;
}

// Applies a list of NAME,value pairs of `fields` in order; stops at the first
// refusal. An empty list applies nothing.
template <typename Fields, typename Target>
Outcome ApplyPairs(std::span<const std::string_view> items, const Fields &fields, Target &target,
                   double model_frequency) {
    if (items.size() % 2 != 0) return MakeError(ErrorCode::Malformed, "NAME,value pairs expected");
    for (std::size_t i = 0; i < items.size(); i += 2) {
        const auto *field = FindKey(fields, items[i]);
        if (field == nullptr) return MakeError(ErrorCode::Malformed, "unknown key " + std::string(items[i]));
        if (Outcome refused = Assign(*field, items[i + 1], target, model_frequency)) return refused;
    }
    return std::nullopt;
}

// "KEY,value" with the value as a reply shows it: a real with its unit, a
// whole number, a keyword.
template <typename Target>
std::string Render(const Field<Target> &field, const Target &target) {
    const std::string value = std::visit(
        detail::Overloaded{
            [&](double Target::*member) { return FormatReal(target.*member) + std::string(field.unit); },
            [&](int Target::*member) { return std::to_string(target.*member); },
            [&](std::string_view Target::*member) { return std::string(target.*member); },
            [&](Counter<Target> counter) { return std::to_string(target.*counter.member); },
        },
        field.member);
    return std::string(field.key) + "," + value;
}

}  // namespace vq::sim
