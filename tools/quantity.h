// Numbers as people write them on a command line: with an SI prefix and an
// optional unit ("1k", "2.5MHz", "100m", "-1.5V"), and back again for tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vq::cli {

// The prefixes ParseQuantity accepts, for messages.
inline constexpr const char *kPrefixes = "p n u m k M G";

// A finite decimal number ("1000", "-2.5", "1e-6"), then optionally one SI
// prefix (p n u or µ m k M G), then optionally `unit` in any letter case.
// nullopt for anything else, an infinite or NaN value included.
std::optional<double> ParseQuantity(std::string_view text, std::string_view unit);

// `value` with the SI prefix that puts one to three digits before the decimal
// point, six significant digits at most, and `unit`: "1.5 kHz", "125 us",
// "-1 V", "0 Hz". Units that take no prefix (% and deg) get none.
std::string FormatQuantity(double value, std::string_view unit);

// The shortest decimal text in plain notation that reads back as `value`
// ("1500", "0.000125", "50000000").
std::string ShortestText(double value);

}  // namespace vq::cli
