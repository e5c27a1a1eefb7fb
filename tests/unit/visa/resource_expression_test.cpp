/*
 * Parses VISA resource expressions and checks which resource names they match. An expression is a
 * name pattern, with an optional condition on attributes in braces after it. The helper Matches
 * expects the parse to succeed and then asks the parsed object about a name, with
 * InstrumentAttribute supplying the attribute values. Expressions that must be refused go to
 * ResourceExpression::Parse directly, since the helper would report them as failures.
 */
#include "visa/resource_expression.h"

#include <gtest/gtest.h>

#include <string>

namespace vq::visa {
namespace {

// The ids and the serial number here have to agree with InstrumentAttribute, because the tests
// check them both through patterns and through conditions.
constexpr const char *kInstrument = "USB0::0xF4ED::0xEE3A::SN0001::0::INSTR";

// The attributes of kInstrument.
std::optional<AttributeValue> InstrumentAttribute(ViAttr attr) {
    switch (attr) {
        case VI_ATTR_MANF_ID:
            return AttributeValue{std::int64_t{0xF4ED}};
        case VI_ATTR_MODEL_CODE:
            return AttributeValue{std::int64_t{0xEE3A}};
        case VI_ATTR_USB_SERIAL_NUM:
            return AttributeValue{std::string("SN0001")};
        // An attribute that is not listed is absent, not zero or empty. The VI_ATTR_RSRC_NAME row
        // relies on this: even its != comparison has to come out false.
        default:
            return std::nullopt;
    }
}

// The attribute values stay those of kInstrument whichever name is passed. A failed parse is
// recorded as a test failure, yet the match still runs.
bool Matches(const char *expr, const char *name = kInstrument) {
    ResourceExpression parsed;
    EXPECT_EQ(ResourceExpression::Parse(expr, parsed), VI_SUCCESS) << expr;
    return parsed.Matches(name, InstrumentAttribute);
}

TEST(ResourceExpression, PatternsMatchTheWholeNameRegardlessOfCase) {
    const struct {
        const char *expr;
        const char *name;
        bool matches;
    } cases[] = {
        {"?*", kInstrument, true},
        {"?*", "", true},
        {"?", "", false},
        {"USB?*INSTR", kInstrument, true},
        {"usb?*instr", kInstrument, true},
        {"USB?*", "GPIB0::1::INSTR", false},
        {"USB?*INSTR", "USB0::0x1::0x2::X::0::RAW", false},
        {"USB[0-9]::?*", kInstrument, true},
        {"USB[^0]::?*", kInstrument, false},
        {"USB0::0x(F4ED|1234)::?*", kInstrument, true},
        {"USB0::0x(1234|ABCD)::?*", kInstrument, false},
        {"(USB|GPIB)+0::?*", "USBGPIB0::X", true},
        {"A*B", "B", true},
        {"A*B", "AAAB", true},
        {"A+B", "B", false},
        {"\\?", "?", true},
        {"\\?", "x", false},
        {"[\\]x]y", "]y", true},
        {"(?*)*", kInstrument, true},
        {"", "", true},
    };
    for (const auto &c : cases) EXPECT_EQ(Matches(c.expr, c.name), c.matches) << c.expr << " ~ " << c.name;
}

TEST(ResourceExpression, AttributeExpressionsCompareNumbersAndStrings) {
    // 62701 is 0xF4ED in decimal, so the first two rows ask the same question. The
    // VI_ATTR_MODEL_CODE rows sit on the edge: 0xEE3A passes > 0xEE39 and <= 0xEE3A, but fails <
    // 0xEE3A.
    const struct {
        const char *expr;
        bool matches;
    } cases[] = {
        {"USB?*INSTR{VI_ATTR_MANF_ID == 0xF4ED}", true},
        {"USB?*INSTR{VI_ATTR_MANF_ID == 62701}", true},
        {"USB?*INSTR{VI_ATTR_MANF_ID == 0x1234}", false},
        {"USB?*{VI_ATTR_MANF_ID != 0x1234}", true},
        {"USB?*{VI_ATTR_MODEL_CODE > 0xEE39 && VI_ATTR_MODEL_CODE <= 0xEE3A}", true},
        {"USB?*{VI_ATTR_MODEL_CODE < 0xEE3A || VI_ATTR_MANF_ID >= 0xF4EE}", false},
        {"USB?*{!(VI_ATTR_MANF_ID == 0x1234)}", true},
        {"USB?*{VI_ATTR_USB_SERIAL_NUM == \"SN0001\"}", true},
        {"USB?*{VI_ATTR_USB_SERIAL_NUM == \"SN0002\"}", false},
        {"USB?*{VI_ATTR_USB_SERIAL_NUM == 1}", false},  // a string is never equal to a number
        {"USB?*{VI_ATTR_RSRC_NAME != \"x\"}", false},   // an attribute the resource lacks
        {"GPIB?*{VI_ATTR_MANF_ID == 0xF4ED}", false},   // the pattern must match too
    };
    for (const auto &c : cases) EXPECT_EQ(Matches(c.expr), c.matches) << c.expr;
}

TEST(ResourceExpression, MalformedExpressionsAreRefused) {
    for (const char *expr :
         {"*", "USB+*", "(USB", "USB)", "[abc", "[]", "[z-a]", "USB\\", "USB{", "USB{}", "USB{VI_ATTR_MANF_ID}",
          "USB{VI_ATTR_MANF_ID ==}", "USB{NO_SUCH_ATTR == 1}", "USB{VI_ATTR_MANF_ID == 1 &&}",
          "USB{VI_ATTR_MANF_ID == \"x}", "USB{(VI_ATTR_MANF_ID == 1}", "USB{VI_ATTR_MANF_ID == 1}x",
          "USB{VI_ATTR_MANF_ID == 0xZZ}"}) {
        ResourceExpression parsed;
        EXPECT_EQ(ResourceExpression::Parse(expr, parsed), VI_ERROR_INV_EXPR) << expr;
        EXPECT_FALSE(parsed.Matches(kInstrument, InstrumentAttribute)) << expr;
    }
}

// Nested repetitions that a backtracking matcher would try in exponentially
// many ways: the answer comes at once, and is the right one for an
// alternative that matches after one that never does.
TEST(ResourceExpression, APathologicalPatternIsAnsweredRightAndAtOnce) {
    const std::string name(200, 'A');
    EXPECT_FALSE(Matches("(A*)*(A*)*(A*)*B", name.c_str()));
    EXPECT_TRUE(Matches("(A*)*(A*)*(A*)*B|?*", name.c_str()));
    // Four letters already split into ones and twos in five ways, and the number grows like the
    // Fibonacci sequence, so 200 letters rule out trying each split.
    EXPECT_TRUE(Matches("((A|AA)+)+", name.c_str()));
    EXPECT_FALSE(Matches("((A|AA)+)+B", name.c_str()));
}

TEST(ResourceExpression, NestingIsBoundedAndLongChainsStayFlat) {
    // Repeats `open` and `close` around `inner`: depth 2 with parentheses turns USB into ((USB)).
    // An empty `close` gives plain prefixes, as for "!".
    const auto nested = [](int depth, const std::string &open, const std::string &inner, const std::string &close) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += open;
        text += inner;
        for (int i = 0; i < depth; ++i) text += close;
        return text;
    };
    const std::string comparison = "VI_ATTR_MANF_ID == 0xF4ED";
    EXPECT_TRUE(Matches(nested(64, "(", "USB", ")").append("?*").c_str()));
    EXPECT_TRUE(Matches(("USB?*{" + nested(64, "(", comparison, ")") + "}").c_str()));
    // An even number of negations leaves the true comparison true; with an odd depth the expected
    // answer would flip.
    EXPECT_TRUE(Matches(("USB?*{" + nested(64, "!", comparison, "") + "}").c_str()));
    // Depth 65 is the first one refused. At 200000 a parser that recursed without a bound could
    // exhaust the stack instead of returning an error.
    for (const std::string &expr :
         {nested(65, "(", "USB", ")") + "?*", nested(200000, "(", "USB", ")"),
          "USB?*{" + nested(65, "(", comparison, ")") + "}", "USB?*{" + nested(200000, "(", comparison, ")") + "}",
          "USB?*{" + nested(200000, "!", comparison, "") + "}"}) {
        ResourceExpression parsed;
        EXPECT_EQ(ResourceExpression::Parse(expr, parsed), VI_ERROR_INV_EXPR) << expr.substr(0, 80);
    }
    std::string chain = comparison;
    // Every comparison in the chain is true, so the result does not depend on how && and || bind.
    for (int i = 0; i < 100000; ++i) chain += (i % 2 == 0 ? " && " : " || ") + comparison;
    EXPECT_TRUE(Matches(("USB?*{" + chain + "}").c_str())) << "a chain of 100001 comparisons";
}

TEST(ResourceExpression, ANameLongerThanAFindListHoldsMatchesNothing) {
    // 255 characters and the terminating null take 256 bytes; one more character no longer fits.
    EXPECT_TRUE(Matches("?*", std::string(255, 'A').c_str()));
    EXPECT_FALSE(Matches("?*", std::string(256, 'A').c_str()));
}

}  // namespace
}  // namespace vq::visa
