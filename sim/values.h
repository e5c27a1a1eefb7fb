// Values of the command language: numbers with an optional unit, keywords
// compared regardless of letter case, and the texts of replies and errors.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq::sim {

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// The index of the first or the last occurrence of `pattern` in `text`,
// letters matching regardless of case; npos when there is none.
std::size_t FindNoCase(std::string_view text, std::string_view pattern);
std::size_t FindLastNoCase(std::string_view text, std::string_view pattern);

// A finite decimal number ("1000", "-2.5", "1e-6"), followed by nothing or by
// `unit` in any case ("1000HZ"); nullopt for anything else.
std::optional<double> ParseReal(std::string_view text, std::string_view unit);

// A whole decimal number that fits a long long, nothing else; nullopt otherwise.
std::optional<long long> ParseInteger(std::string_view text);

// The shortest plain decimal text that reads back as `value` ("1000", "0.001");
// zero of either sign is "0".
std::string FormatReal(double value);

// The comma-separated items of a parameter list; an empty list is one empty item.
std::vector<std::string_view> SplitItems(std::string_view list);

// `bytes` cut to 40 characters, with every byte outside printable ASCII
// written as \xNN, for the error record.
std::string Printable(std::string_view bytes);

}  // namespace vq::sim
