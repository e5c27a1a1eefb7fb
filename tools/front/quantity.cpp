/*
 * Reads numbers typed with an SI prefix and a unit, and writes numbers back for tables. Both
 * parsers of quantities start from LeadingNumber, which splits a text into its number and the
 * rest, and then match the rest against the prefix table and the unit. FormatQuantity walks the
 * same table the other way, from exponent to symbol, so the order of its entries matters to it.
 */
#include "front/quantity.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "front/names.h"

namespace vq::front {
namespace {

struct Prefix {
    std::string_view symbol;
    int exponent;
};

// The symbols FormatQuantity writes come first for each exponent; the other
// spellings are those no other prefix or unit could mean.
constexpr std::array<Prefix, 12> kPrefixTable = {{
    {"p", -12},
    {"n", -9},
    {"N", -9},
    {"u", -6},
    {"\xC2\xB5", -6},
    {"U", -6},
    {"m", -3},
    {"k", 3},
    {"K", 3},
    {"M", 6},
    {"G", 9},
    {"g", 9},
}};

// Scales by a power of ten in one rounding: dividing by an exact 10^k keeps
// "100m" exactly 0.1.
double Scale(double value, int exponent) {
    const double power = std::pow(10.0, std::abs(exponent));
    return exponent < 0 ? value / power : value * power;
}

// Without a prefix these units print as plain numbers: 1500 deg stays "1500 deg".
bool TakesPrefix(std::string_view unit) { return !unit.empty() && unit != "%" && unit != "deg"; }

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The spelling of `unit` that `typed` is in some letter case: the unit, or
// for a peak-to-peak unit ("Vpp") its short form ("V"); empty for none.
std::string_view SpellingOf(std::string_view typed, std::string_view unit) {
    if (EqualsNoCase(typed, unit)) return unit;
    // Leaves "V" of "Vpp" but all of "Hz", and a short form equal to the unit counts as none.
    const std::string_view short_form = unit.substr(0, unit.size() - (unit.ends_with("pp") ? 2 : 0));
    return short_form != unit && EqualsNoCase(typed, short_form) ? short_form : std::string_view{};
}

bool InOneCase(std::string_view letters) {
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    return std::none_of(letters.begin(), letters.end(), lower) || std::none_of(letters.begin(), letters.end(), upper);
}

// A finite number at the start of the trimmed `text` (a leading + allowed),
// and the trimmed rest.
struct Leading {
    double number;
    std::string_view before_rest;  // the text up to the rest, blanks included
    std::string_view rest;
};

std::optional<Leading> LeadingNumber(std::string_view text) {
    text = Trimmed(text);
    const char *first = text.data();
    const char *last = first + text.size();
    // from_chars takes a minus but no plus, so a plus is skipped here. "+-5" keeps its plus and
    // therefore fails.
    if (last - first >= 2 && first[0] == '+' && first[1] != '-') ++first;
    double number = 0.0;
    const auto [end, error] = std::from_chars(first, last, number);
    // from_chars also reads "inf" and "nan", which the finite test turns away; "1e999" already
    // fails as out of range.
    if (error != std::errc() || !std::isfinite(number)) return std::nullopt;
    const std::string_view after(end, static_cast<std::size_t>(last - end));
    const std::string_view rest = Trimmed(after);
    return Leading{number, text.substr(0, text.size() - rest.size()), rest};
}

std::string GeneralText(double value, int precision) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, precision);
    return std::string(text, result.ptr);
}

double ReadBack(const std::string &text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::optional<double> ParseQuantity(std::string_view text, std::string_view unit) {
    const std::optional<Leading> leading = LeadingNumber(text);
    if (!leading) return std::nullopt;
    const std::string_view rest = leading->rest;
    if (rest.empty() || !SpellingOf(rest, unit).empty()) return leading->number;
    for (const Prefix &prefix : kPrefixTable) {
        if (!rest.starts_with(prefix.symbol)) continue;
        const std::string_view after = rest.substr(prefix.symbol.size());
        // After the prefix comes nothing or the unit, with no blank between: "5k" and "5 kHz"
        // pass, "5k Hz" does not.
        if (!after.empty() && SpellingOf(after, unit).empty()) continue;
        const double scaled = Scale(leading->number, prefix.exponent);
        // A finite number can still overflow once scaled, as "1e308M" does.
        if (!std::isfinite(scaled)) return std::nullopt;
        return scaled;
    }
    return std::nullopt;
}

std::optional<std::string> AmbiguousPrefix(std::string_view text, std::string_view unit) {
    const std::optional<Leading> leading = LeadingNumber(text);
    if (!leading || leading->rest.size() < 2) return std::nullopt;
    const std::string_view typed = leading->rest;
    if (typed.front() != 'm' && typed.front() != 'M') return std::nullopt;
    const std::string_view spelling = SpellingOf(typed.substr(1), unit);
    // With unit Hz, "10mhz" gets past all three tests. "10mHz" stops at the second, its unit being
    // spelled exactly, and "10Mhz" at the third, as its mixed case makes the M deliberate.
    if (spelling.empty() || spelling == typed.substr(1) || !InOneCase(typed)) return std::nullopt;
    const std::string number(leading->before_rest);
    return number + "M" + std::string(spelling) + " or " + number + "m" + std::string(spelling);
}

Whole ParseWhole(std::string_view text) {
    text = Trimmed(text);
    const char *first = text.data();
    const char *last = first + text.size();
    if (last - first >= 2 && first[0] == '+' && first[1] != '-') ++first;
    long long value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // "12.5" stops at the point, before the end. An empty text has nothing left over either, so it
    // needs the second test. A number out of range is still read to its last digit and goes on to
    // the next line.
    if (end != last || first == last) return {Whole::kNotWhole, 0};
    if (error == std::errc::result_out_of_range) return {Whole::kTooLarge, 0};
    return {error == std::errc() ? Whole::kValue : Whole::kNotWhole, value};
}

std::string FormatQuantity(double value, std::string_view unit) {
    const std::string separator = unit.empty() ? "" : " ";
    if (!TakesPrefix(unit) || value == 0.0 || !std::isfinite(value)) {
        // The comparison turns -0.0 into 0.0, which would otherwise print as "-0".
        return GeneralText(value == 0.0 ? 0.0 : value, 6) + separator + std::string(unit);
    }
    // Rounds the power of ten down to a multiple of three. For 0.000125 the logarithm is about
    // -3.9, a third of it -1.3, the floor -2 and the exponent -6, which gives "125 u".
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)) / 3.0)) * 3;
    exponent = std::clamp(exponent, -12, 9);
    std::string mantissa = GeneralText(Scale(value, -exponent), 6);
    // Rounding to six digits can carry into the next group: 999.9999 -> 1000.
    if (std::fabs(ReadBack(mantissa)) >= 1000.0 && exponent < 9) {
        // 999.9999 Hz becomes 0.9999999 one group up, which rounds to "1" and prints as "1 kHz".
        // At exponent 9 no larger prefix is left, so 5e12 Hz stays "5000 GHz".
        exponent += 3;
        mantissa = GeneralText(Scale(value, -exponent), 6);
    }
    std::string_view symbol;
    for (const Prefix &prefix : kPrefixTable) {
        // Exponent 0 has no entry and leaves the symbol empty; for -6 the first match is "u".
        if (prefix.exponent == exponent) {
            symbol = prefix.symbol;
            break;
        }
    }
    return mantissa + separator + std::string(symbol) + std::string(unit);
}

std::string ShortestText(double value) {
    char text[400];  // the longest finite double in fixed notation has 309 digits before the point
    // Tiny values fit as well: 5e-324 takes 326 characters. Zero loses its sign here too.
    const auto result = std::to_chars(text, text + sizeof text, value == 0.0 ? 0.0 : value, std::chars_format::fixed);
    return std::string(text, result.ptr);
}

}  // namespace vq::front
