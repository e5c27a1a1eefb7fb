// Text facilities the driver builds and reads its command texts with. Numbers
// are written and read in the C locale, whatever locale the host has set.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>

namespace vq::text {

// One value of a Fmt directive: %i an int, %f a double, %s a zero-terminated text.
class FmtArg {
public:
    enum class Kind { Int, Real, Text };

    constexpr FmtArg(int value) : kind_(Kind::Int), int_(value) {}
    constexpr FmtArg(double value) : kind_(Kind::Real), real_(value) {}
    constexpr FmtArg(const char *value) : kind_(Kind::Text), text_(value) {}

    constexpr Kind kind() const { return kind_; }
    constexpr int int_value() const { return int_; }
    constexpr double real_value() const { return real_; }
    constexpr const char *text_value() const { return text_; }

private:
    Kind kind_;
    union {
        int int_;
        double real_;
        const char *text_;
    };
};

// The capital of an ASCII letter; every other byte as it is, whatever the
// host's locale.
constexpr char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether two texts are equal regardless of the case of ASCII letters.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The longest text %f renders: sign, 309 integer digits, point, six fraction digits.
constexpr int kMaxRealChars = 317;

// Writes the text that `tmpl` describes into `target` and ends it with a zero
// byte. Literal text is copied unaltered; %i renders an int in decimal, %f a
// double in fixed notation with six fraction digits (zero without a sign,
// also from -0.0 or a negative that rounds to it), %s inserts a text. To
// append, pass `target` itself as the value of a %s that opens the template
// ("%s,FRQ,%f"): the text already there is kept. Returns the bytes written,
// without the zero; -1 when the text does not fit, the values do not match the
// directives, or another %s value overlaps `target`; the target then holds
// empty text.
int Fmt(std::span<char> target, const char *tmpl, std::initializer_list<FmtArg> values);

// Reads a real number from the start of `text`: optional blanks, an optional
// sign, decimal or exponent form. The first character that cannot belong to
// the number (a unit, a comma) ends it. Returns false and leaves *value as it
// was when `text` does not start with a number.
bool Scan(std::string_view text, double *value);

// Index in `buffer` of the first occurrence of `pattern` that lies wholly in
// the `count` bytes from `start` (count -1: up to the first zero byte), or -1.
// Letters match regardless of case unless `caseSensitive`. Never reads outside
// `buffer`; a negative `start` finds nothing.
int FindPattern(std::span<const char> buffer, int start, int count, const char *pattern, bool caseSensitive);

}  // namespace vq::text
