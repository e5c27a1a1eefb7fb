// Numbers as people write them: with an SI prefix and an optional unit ("1k",
// "2.5 MHz", "100m", "-1.5V"), whole numbers, and back again for tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vq::front {

// The prefixes ParseQuantity accepts, for messages.
inline constexpr const char *kPrefixes = "p n u m k M G";

// A finite decimal number ("1000", "-2.5", "1e-6"), optionally blanks, then
// optionally one SI prefix, then optionally `unit` in any letter case (a
// peak-to-peak unit such as "Vpp" also as "V"); blanks around the whole are
// ignored. The prefixes are p n u (or µ) m k M G; K, U, N and g stand for k,
// u, n and G, while m (milli) and M (mega) stay distinct. nullopt for
// anything else, an infinite or NaN value included.
std::optional<double> ParseQuantity(std::string_view text, std::string_view unit);

// For a text that ParseQuantity reads with the prefix m or M before `unit`,
// where the prefix and the unit are written in one letter case that is not
// the unit's own ("10mhz", "10MHZ", "2MS"), so that the prefix's case tells
// nothing: its two readings, "10MHz or 10mHz". nullopt for any other text.
std::optional<std::string> AmbiguousPrefix(std::string_view text, std::string_view unit);

// A whole number in decimal: its value, or why it is none. A number too
// large for a long long is kTooLarge, so that it reads as out of range.
struct Whole {
    enum Kind { kValue, kTooLarge, kNotWhole } kind;
    long long value;
};
Whole ParseWhole(std::string_view text);

// `value` with the SI prefix that puts one to three digits before the decimal
// point, six significant digits at most, and `unit`: "1.5 kHz", "125 us",
// "-1 V", "0 Hz". Units that take no prefix (% and deg, and no unit) get none.
std::string FormatQuantity(double value, std::string_view unit);

// The shortest decimal text in plain notation that reads back as `value`
// ("1500", "0.000125", "50000000").
std::string ShortestText(double value);

}  // namespace vq::front
