/*
 * Checks the text helpers that build commands and pick replies apart, and the replaceable delay.
 * Fmt fills a caller's buffer and returns the length or -1, Scan reads a leading number, and
 * FindPattern returns a position in the buffer or -1. The tests are independent except for two
 * process-wide settings, the C locale and the delay handler, which the tests that change them put
 * back at their end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/text.h"
#include "platform/timing.h"

namespace {

using vq::text::FindPattern;
using vq::text::Fmt;
using vq::text::Scan;

TEST(Fmt, RendersDirectivesAndCountsBytes) {
    char text[64];
    // The count leaves out the closing zero: 12 bytes up to the comma, 11 for the number and one
    // for the carriage return make 24.
    EXPECT_EQ(Fmt(text, "C%i:BSWV FRQ,%f\r", {2, 1000.0}), 24);
    EXPECT_STREQ(text, "C2:BSWV FRQ,1000.000000\r");
    EXPECT_EQ(Fmt(text, "%s|%i|%f", {"ON", -17, 1e-6}), 15);
    EXPECT_STREQ(text, "ON|-17|0.000001");
}

TEST(Fmt, RealsInFixedNotationWithSixFractionDigits) {
    // A value that rounds to zero loses its minus sign, unlike with printf: -4e-7 gives 0.000000,
    // while -6e-7 rounds to -0.000001 and keeps it.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0.0, "0.000000"},        {-0.5, "-0.500000"},    {50e6, "50000000.000000"},
        {1e-7, "0.000000"},       {2.0000005, "2.000001"}, {123.456789, "123.456789"},
        {-0.0, "0.000000"},       {-4e-7, "0.000000"},     {-6e-7, "-0.000001"},
    };
    for (const auto &c : cases) {
        char text[64];
        Fmt(text, "%f", {c.value});
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST(Fmt, LargestFiniteRealFitsItsWorstCase) {
    // Sized to the limit plus the closing zero, so a constant that is too small makes Fmt return
    // -1. The lowest double is the worst case because its sign adds a character to the 309 digits,
    // the point and the six decimals.
    char text[vq::text::kMaxRealChars + 1];
    const double lowest = std::numeric_limits<double>::lowest();
    ASSERT_EQ(Fmt(text, "%f", {lowest}), vq::text::kMaxRealChars);
    EXPECT_EQ(std::string(text).substr(0, 4), "-179");
    EXPECT_EQ(std::string(text).substr(vq::text::kMaxRealChars - 7), ".000000");
}

TEST(Fmt, AppendsWhenTheTargetIsTheFirstSource) {
    char text[64];
    Fmt(text, "C%i:BSWV WVTP,%s", {1, "SQUARE"});
    // Appending works because the target is the first value and the template starts with its %s,
    // so the old text already stands where it belongs. The result counts the whole text, 19 + 14 +
    // 16 = 49 at the end, not just the added part.
    Fmt(text, "%s,FRQ,%f", {text, 10.0});
    EXPECT_EQ(Fmt(text, "%s,DUTY,%f\r", {text, 25.0}), 49);
    EXPECT_STREQ(text, "C1:BSWV WVTP,SQUARE,FRQ,10.000000,DUTY,25.000000\r");
}

TEST(Fmt, RefusesWhatItCannotWriteAndLeavesEmptyText) {
    // Room for seven characters and the closing zero, so the eight of the first case are one too
    // many.
    char text[8];
    const struct {
        const char *name;
        const char *tmpl;
        std::initializer_list<vq::text::FmtArg> values;
    } cases[] = {
        {"literal longer than the target", "12345678", {}},
        {"value longer than the target", "%s", {"1234567890"}},
        {"real longer than the target", "%f", {1000.0}},
        {"too few values", "%i %i", {1}},
        {"too many values", "%i", {1, 2}},
        {"value of the wrong type", "%i", {1.5}},
        {"null text", "%s", {static_cast<const char *>(nullptr)}},
        {"unknown directive", "%d", {1}},
        {"template ends in %", "ab%", {1}},
    };
    for (const auto &c : cases) {
        // Old content is put in first, so that the empty text afterwards must come from Fmt. That
        // holds too when part was already written, as with "%i %i" and one value.
        std::strcpy(text, "xxxx");
        EXPECT_EQ(Fmt(text, c.tmpl, c.values), -1) << c.name;
        EXPECT_STREQ(text, "") << c.name;
    }
    EXPECT_EQ(Fmt(text, "1234567", {}), 7) << "exactly fills the target with its zero";
}

TEST(Fmt, RefusesAnOverlappingSourceOutsideTheAppendCase) {
    char text[32];
    Fmt(text, "%s", {"ABCDEF"});
    EXPECT_EQ(Fmt(text, "x%s", {text}), -1) << "target as a later source";
    // The refusal above emptied the target, so it is filled again; otherwise the next source would
    // not lie inside a text.
    Fmt(text, "%s", {"ABCDEF"});
    EXPECT_EQ(Fmt(text, "%s", {text + 2}), -1) << "source inside the target";
}

TEST(Scan, ReadsARealAndStopsAtWhatCannotBelongToIt) {
    // A unit or comma ends the number, and an "e" counts only with digits after it: "1e-08S" is
    // 1e-08, but "12.5e" is 12.5. A leading blank or plus sign is accepted.
    const struct {
        const char *text;
        double value;
    } cases[] = {
        {"1000HZ", 1000.0}, {"4V,OFST", 4.0},  {"0.001S", 0.001}, {"1e-08S", 1e-08},
        {"-2.5V", -2.5},    {"+3,", 3.0},      {" 7", 7.0},        {"50", 50.0},
        {"1E3x", 1000.0},   {"12.5e", 12.5},
    };
    for (const auto &c : cases) {
        double value = -99.0;
        EXPECT_TRUE(Scan(c.text, &value)) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

TEST(Scan, LeavesTheValueWhenNoNumberStarts) {
    // A sign or a point without a digit is no number, and the caller's value must survive, so a
    // default set beforehand stays in force.
    for (const char *text : {"", "HZ", ",4V", "+-1", "."}) {
        double value = 42.0;
        EXPECT_FALSE(Scan(text, &value)) << text;
        EXPECT_EQ(value, 42.0) << text;
    }
}

TEST(Scan, StaysInsideItsText) {
    // No closing zero, and more digits behind the view: reading past its two characters would give
    // 123 or 1234 instead of 12.
    const char digits[] = {'1', '2', '3', '4'};
    double value = 0.0;
    EXPECT_TRUE(Scan(std::string_view(digits, 2), &value));
    EXPECT_EQ(value, 12.0);
}

TEST(FindPattern, FindsFromStartWithinCount) {
    const char reply[] = "C1:BSWV WVTP,RAMP,FRQ,100HZ,AMP,4V";
    // Positions count from the start of the buffer, not from the start argument: the search from
    // 18 reports 28. A match must end inside the window: RAMP fills 13 to 16, so a count of 7
    // holds it and a count of 3 cuts off its last letter.
    const struct {
        int start, count;
        const char *pattern;
        bool caseSensitive;
        int found;
    } cases[] = {
        {0, -1, "WVTP", false, 8},
        {0, -1, "wvtp", false, 8},
        {0, -1, "wvtp", true, -1},
        {0, -1, "AMP", false, 14},     // inside RAMP
        {18, -1, "AMP", false, 28},    // from the position of FRQ
        {13, 7, "RAMP", false, 13},    // wholly inside the window
        {13, 3, "RAMP", false, -1},    // cut by the window
        {13, 0, "R", false, -1},
        {-1, -1, "AMP", false, -1},    // a negative start finds nothing
        {0, -1, "MISSING", false, -1},
        {100, -1, "A", false, -1},     // start past the buffer
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FindPattern(reply, c.start, c.count, c.pattern, c.caseSensitive), c.found)
            << c.pattern << " from " << c.start << " count " << c.count;
    }
}

TEST(FindPattern, CountMinusOneEndsAtTheFirstZeroOrTheBuffer) {
    const char withZero[] = {'A', 'B', '\0', 'V', 'Q', '4', '2', '1', '0'};
    // The zero at index 2 ends the search before the pattern at 3; starting at 3, behind the zero,
    // finds it.
    EXPECT_EQ(FindPattern(withZero, 0, -1, "VQ4210", false), -1);
    EXPECT_EQ(FindPattern(withZero, 3, -1, "VQ4210", false), 3);
    // No zero byte at all: the search ends at the buffer's end, never past it.
    const char full[6] = {'x', 'V', 'Q', '4', '2', '1'};
    EXPECT_EQ(FindPattern(full, 0, -1, "VQ4210", false), -1);
    EXPECT_EQ(FindPattern(full, 0, -1, "VQ421", false), 1);
    // A count beyond the buffer is cut to the buffer's end.
    EXPECT_EQ(FindPattern(full, 0, 100, "VQ421", false), 1);
    EXPECT_EQ(FindPattern(std::span<const char>{}, 0, -1, "ON", false), -1) << "an empty buffer";
}

// Run by CTest with VQ4210_TEST_LOCALE naming a decimal-comma locale.
TEST(TextLocale, NumbersStayInTheCLocaleUnderADecimalCommaLocale) {
    const char *name = std::getenv("VQ4210_TEST_LOCALE");
    if (name == nullptr) GTEST_SKIP() << "VQ4210_TEST_LOCALE not set";
    // Once the variable is set, a locale that is not installed fails the test instead of skipping
    // it.
    ASSERT_NE(std::setlocale(LC_ALL, name), nullptr) << name;
    char host[16];
    std::snprintf(host, sizeof host, "%.1f", 1.5);
    ASSERT_STREQ(host, "1,5") << "the locale must really use a decimal comma";

    char text[32];
    Fmt(text, "%f", {1.5});
    EXPECT_STREQ(text, "1.500000");
    double value = 0.0;
    EXPECT_TRUE(Scan("2.25V", &value));
    EXPECT_EQ(value, 2.25);
    // The locale belongs to the whole process, so later tests in the same run would otherwise
    // inherit the decimal comma.
    std::setlocale(LC_ALL, "C");
}

// Kept outside the test because the handler captures nothing; -1 cannot be mistaken for the pause
// of 0.5.
double recorded_pause = -1.0;

TEST(Delay, GoesThroughTheInstalledHandler) {
    const auto previous = vq::timing::SetDelayHandler([](double seconds) { recorded_pause = seconds; });
    vq::timing::Delay(0.5);
    EXPECT_EQ(recorded_pause, 0.5);
    // Puts the earlier handler back and at the same time checks that the replaced one, this test's
    // own, is returned.
    EXPECT_NE(vq::timing::SetDelayHandler(previous), nullptr);
}

}  // namespace
