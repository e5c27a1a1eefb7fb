// The command-line program's modules without CLI11: quantities with SI
// prefixes, the table of limits, waveform files and plots, the JSON schema,
// escapes, the trace lines, the driver's results and the words of a line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cli/program.h"
#include "front/channel_setup.h"
#include "front/escapes.h"
#include "front/instrument.h"
#include "front/json_schema.h"
#include "front/modes_sent.h"
#include "front/outcome.h"
#include "front/quantity.h"
#include "front/trace_format.h"
#include "front/value_limits.h"
#include "front/waveform_file.h"
#include "front/waveform_plot.h"
#include "streams.h"

namespace vq::test {
namespace {

using namespace cli;
using namespace front;
using ::testing::HasSubstr;

// A prefix may follow the number, with or without the unit behind it, and blanks may stand around
// and between them. Letter case matters for m and M alone: "1mHz" is 1e-3 and "1MHZ" is 1e6, while
// "10US", "3N" and "2g" read like their usual spellings. A plain V is also taken where Vpp is
// asked for.
TEST(CliQuantity, ParsesNumbersWithPrefixAndUnit) {
    struct Case {
        const char *text;
        const char *unit;
        double value;
    };
    // An exponent and a prefix multiply: "1.5e3k" is 1.5e3 times 1e3, so 1.5e6. The bytes C2 B5
    // are the micro sign in UTF-8 and read as "u".
    const Case cases[] = {
        {"1k", "Hz", 1e3},         {"2.5M", "Hz", 2.5e6}, {"100m", "V", 0.1},   {"10u", "s", 1e-5},
        {"10\xC2\xB5", "s", 1e-5}, {"5n", "s", 5e-9},     {"3p", "s", 3e-12},   {"1G", "Hz", 1e9},
        {"-1.5", "V", -1.5},       {"+2", "V", 2},        {"1e-6", "Hz", 1e-6}, {"2.5MHz", "Hz", 2.5e6},
        {"1kHZ", "Hz", 1e3},       {"100mV", "V", 0.1},   {"5s", "s", 5},       {"1ms", "s", 1e-3},
        {"50%", "%", 50},          {"90deg", "deg", 90},  {"0", "V", 0},        {"1.5e3k", "Hz", 1.5e6},
        {"1KHz", "Hz", 1e3},       {"1 kHz", "Hz", 1e3},  {"1mHz", "Hz", 1e-3}, {"1MHZ", "Hz", 1e6},
        {"10 us", "s", 1e-5},      {"10US", "s", 1e-5},   {"3N", "s", 3e-9},    {"2g", "Hz", 2e9},
        {" 4 ", "V", 4},           {"1 Hz", "Hz", 1},     {"2Vpp", "Vpp", 2},   {"2 V", "Vpp", 2},
        {"500 mVpp", "Vpp", 0.5},
    };
    // The doubles are compared for exact equality, so "10u" must give the very double of the
    // literal 1e-5. A result one rounding step away fails the row.
    for (const Case &c : cases) EXPECT_EQ(ParseQuantity(c.text, c.unit), c.value) << c.text;
}

// Each text is asked for in Hz, so "1kV" fails on its unit. "1e400" is too large for a double by
// itself; "1e306G" fits until the prefix makes it 1e315, beyond the largest double of about
// 1.8e308, so the range has to hold after scaling too.
TEST(CliQuantity, RefusesWhatIsNotAFiniteQuantity) {
    for (const char *text : {"", "k", "1q", "1kk", "1 k k", "abc", "1e", "1kV", "inf", "nan", "1e400", "1e306G", "+-1",
                             "1,5", "0x10", "1P", "1 H z"}) {
        EXPECT_EQ(ParseQuantity(text, "Hz"), std::nullopt) << text;
    }
}

// A text has two readings when the m and its unit are written in one letter case that is not the
// unit's own, because the case of the m then tells nothing. "10mhz" and "10MHZ" qualify; "10mHz"
// and "1ms" spell the unit properly, "10Mhz" mixes the cases, and "1m" has no unit to judge by.
// ParseQuantity still takes such a text by the letter as written, so the doubt shows up only
// through AmbiguousPrefix.
TEST(CliQuantity, MilliAndMegaWrittenInOneLetterCaseHaveTwoReadings) {
    struct Case {
        const char *text;
        const char *unit;
        std::optional<std::string> readings;
    };
    // The readings keep the user's spacing between number and unit but drop the outer blanks, and
    // they keep the short unit: "5mv" asked for in Vpp gives "5MV or 5mV", not Vpp.
    const Case cases[] = {
        {"10mhz", "Hz", "10MHz or 10mHz"}, {"10MHZ", "Hz", "10MHz or 10mHz"}, {" 10 mhz", "Hz", "10 MHz or 10 mHz"},
        {"2MS", "s", "2Ms or 2ms"},        {"5mv", "Vpp", "5MV or 5mV"},      {"5MVPP", "Vpp", "5MVpp or 5mVpp"},
        {"10mHz", "Hz", std::nullopt},     {"10MHz", "Hz", std::nullopt},     {"10Mhz", "Hz", std::nullopt},
        {"1ms", "s", std::nullopt},        {"1m", "Hz", std::nullopt},        {"1M", "Hz", std::nullopt},
        {"1kHZ", "Hz", std::nullopt},      {"1mV", "Vpp", std::nullopt},      {"x mhz", "Hz", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(AmbiguousPrefix(c.text, c.unit), c.readings) << c.text;
}

// Twenty digits exceed a long long, which ends near 9.2e18, yet the text is still a whole number.
// The separate kind lets a caller report a range error instead of a spelling error. "1e3" counts
// as not whole, although its value is 1000.
TEST(CliQuantity, WholeNumbersTooLargeAreOutOfRangeNotMalformed) {
    struct Case {
        const char *text;
        Whole::Kind kind;
        long long value;
    };
    const Case cases[] = {
        {"12", Whole::kValue, 12},
        {"+3", Whole::kValue, 3},
        {"-4", Whole::kValue, -4},
        {"99999999999999999999", Whole::kTooLarge, 0},
        {"-99999999999999999999", Whole::kTooLarge, 0},
        {"1.5", Whole::kNotWhole, 0},
        {"x", Whole::kNotWhole, 0},
        {"", Whole::kNotWhole, 0},
        {"1e3", Whole::kNotWhole, 0},
    };
    for (const Case &c : cases) {
        const Whole whole = ParseWhole(c.text);
        EXPECT_EQ(whole.kind, c.kind) << c.text;
        // The 0 in the rows of the other kinds is a filler, so the value is compared for kValue
        // alone.
        if (c.kind == Whole::kValue) {
            EXPECT_EQ(whole.value, c.value) << c.text;
        }
    }
}

TEST(CliQuantity, FormatsWithTheFittingPrefix) {
    struct Case {
        double value;
        const char *unit;
        const char *text;
    };
    const Case cases[] = {
        {1500, "Hz", "1.5 kHz"},
        {0.000125, "s", "125 us"},
        {0, "Hz", "0 Hz"},
        {-0.0, "V", "0 V"},
        {-1, "V", "-1 V"},
        {50e6, "Hz", "50 MHz"},
        {999999.9999, "Hz", "1 MHz"},
        {0.5, "V", "500 mV"},
        {1e-6, "Hz", "1 uHz"},
        {1234567, "Hz", "1.23457 MHz"},
        {25, "%", "25 %"},
        {90, "deg", "90 deg"},
        {2e12, "Hz", "2000 GHz"},
        {50000, "", "50000"},
    };
    for (const Case &c : cases) EXPECT_EQ(FormatQuantity(c.value, c.unit), c.text) << c.value;
    // ShortestText writes plain digits without exponent or prefix, even where a general number
    // format would switch to 2.5e+07.
    EXPECT_EQ(ShortestText(25e6), "25000000");
    EXPECT_EQ(ShortestText(0.000125), "0.000125");
}

// The program's checks are the session API's: its text and argument code.
TEST(CliLimits, RefusalsAreTheSessionApisWithTheRangeOfTheModel) {
    // The name and the ceiling both reappear in the refusals, as "25 MHz, the VQ4210's maximum".
    const Model vq4210{"VQ4210", 25e6};
    // Folds both outcomes of CheckLimit into one string: "accepted" when it returns, or the
    // message with the status in brackets when it throws. A refusal without a status shows as (0),
    // as the channel and the waveform index do below. The default wave of -1 stands for no known
    // type.
    const auto refusal = [](const Given &given, double value, const Limit &limit, const Model *model, int wave = -1) {
        try {
            CheckLimit(given, value, limit, model, wave);
            return std::string("accepted");
        } catch (const Refusal &refused) {
            return std::string(refused.what()) + " (" + std::to_string(refused.status().value_or(0)) + ")";
        }
    };
    // The message is built from the value, not from the text typed: "30M" comes out as "30 MHz".
    // The number -2 is an argument code, which the JSON output names ARGUMENT_2.
    EXPECT_EQ(refusal({"--freq", "30M"}, 30e6, limits::kFrequency, &vq4210),
              "frequency 30 MHz refused: from 1 uHz to 25 MHz, the VQ4210's maximum (-2)");
    EXPECT_EQ(refusal({"--freq", "0"}, 0, limits::kFrequency, nullptr), "accepted")
        << "a range up to the model's ceiling waits for the model, whose maximum the refusal names";
    EXPECT_EQ(refusal({"--freq", "0"}, 0, limits::kFrequency, &vq4210),
              "frequency 0 Hz refused: from 1 uHz to 25 MHz, the VQ4210's maximum (-2)");
    EXPECT_EQ(refusal({"--time", "0"}, 0, limits::kSweepTime, nullptr), "time 0 s refused: from 1 ms to 500 s (-4)");
    EXPECT_EQ(refusal({"--cycles", "0"}, 0, limits::kCycles, nullptr),
              "cycles 0 refused: a whole number from 1 to 50000 (-7)");
    // The limit names the quantity, not the option: --duty given for a ramp is refused as a
    // symmetry, with the symmetry's own range.
    EXPECT_EQ(refusal({"--duty", "90"}, 90, limits::kSymmetry, nullptr, VQ4210_WAVE_RAMP),
              "symmetry 90 % refused: from 20 % to 80 % (-3)");
    // Every ordered comparison with NaN is false, so a check written as "below the minimum or
    // above the maximum" would let it pass. This row keeps the check from taking that form.
    EXPECT_EQ(refusal({"--amp", "nan"}, std::nan(""), limits::kAmplitude, nullptr),
              "amplitude NaN Vpp refused: from 4 mVpp to 20 Vpp (-2)");
    EXPECT_EQ(refusal({"--offset", "-10"}, -10, limits::kOffset, nullptr), "accepted") << "the ends are in range";
    EXPECT_EQ(refusal({"channel", "3"}, 3, limits::kChannel, nullptr),
              "channel 3 refused: the channel must be 1 or 2 (0)")
        << "the channel as people count it is the program's own";
    EXPECT_EQ(refusal({"index", "60"}, 60, limits::kWaveformIndex, nullptr),
              "index 60 refused: the waveform index must be from 2 to 59 (0)");
}

TEST(CliEscapes, BytesBecomeEscapesAndBack) {
    // The length of 10 is given because the text ends in a zero byte, where a string built from
    // the bare literal would stop. Escaped writes that byte as \x00; the short form \0 is
    // understood on the way back.
    EXPECT_EQ(Escaped(std::string("a\tb\x01\xFF\"\\\r\n\0", 10)), R"(a\tb\x01\xFF\"\\\r\n\x00)");
    std::string error;
    // The 17 bytes are the 10 of the command, then CR, LF, tab, backslash, quote, the A from \x41
    // and the zero byte.
    EXPECT_EQ(Unescaped(R"(C1:OUTP ON\r\n\t\\\"\x41\0)", error), std::string("C1:OUTP ON\r\n\t\\\"A\0", 17));
    // An unknown letter, one hex digit instead of two, two characters that are not hex, and a
    // backslash with nothing behind it.
    for (const char *bad : {R"(\q)", R"(\x4)", R"(\xZZ)", "end\\"}) {
        EXPECT_EQ(Unescaped(bad, error), std::nullopt) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(CliEscapes, MessagesQuoteAtMostSixtyCharactersAndEscapeWhatDoesNotPrint) {
    EXPECT_EQ(Quoted("1 k\xC2\xB5s"), "1 k\xC2\xB5s") << "valid UTF-8 prints as it is";
    // C2 opens a two-byte UTF-8 sequence. Here the text ends before the second byte, so it is
    // escaped, while the same byte followed by B5 above prints as it is.
    EXPECT_EQ(Quoted("a\rb\xFF\xC2"), R"(a\rb\xFF\xC2)") << "control bytes and bytes that are not UTF-8";
    const std::string long_text(120 * 1024, '7');
    // The count in brackets is the length of the whole text, 120 * 1024 = 122880 bytes, not of the
    // part cut off.
    EXPECT_EQ(Quoted(long_text), std::string(60, '7') + "... (122880 bytes)");
    // Exactly sixty characters are still shown whole, without the dots.
    EXPECT_EQ(Quoted(std::string(60, 'x')), std::string(60, 'x'));
}

TEST(CliWaveformFile, ReadsTheFormatsUsersHave) {
    const VoltScale two_volts{2.0, 0.5};  // -0.5 V is code -8191, 1.5 V code 8191
    struct Case {
        const char *what;
        std::string text;
        std::optional<VoltScale> volts;
        std::vector<int> codes;
        bool resampled;
        std::optional<std::string> header;
    };
    // A first line that is not numeric is the header, kept with its inner blanks but without the
    // outer ones and the CR. The unequally spaced row is sampled at times 0, 2 and 4: time 2 lies
    // a third of the way from 100 to 400, which gives 200. The UTF-8 mark is split from the "1"
    // because a hex escape would swallow that digit; in front of "value" no split is needed.
    const Case cases[] = {
        {"one column", "1\n-2\n3\n", std::nullopt, {1, -2, 3}, false, std::nullopt},
        {"header, CRLF", "value\r\n8191\r\n-8192\r\n0\r\n", std::nullopt, {8191, -8192, 0}, false, "value"},
        {"blanks around fields", "\n  t , v \n0, 5\n1 ,6 \n\n2,7", std::nullopt, {5, 6, 7}, false, "t , v"},
        {"semicolons and blanks", "0;5\n1; 6\n2 ;7\n", std::nullopt, {5, 6, 7}, false, std::nullopt},
        {"blank-separated", "0 5\n1\t6\n2   7\n", std::nullopt, {5, 6, 7}, false, std::nullopt},
        {"time-value equally spaced", "0.5,1\n1.0,2\n1.5,3\n", std::nullopt, {1, 2, 3}, false, std::nullopt},
        {"time-value unequally spaced", "0,0\n1,100\n4,400\n", std::nullopt, {0, 200, 400}, true, std::nullopt},
        {"two points to three", "0\n100\n", std::nullopt, {0, 50, 100}, true, std::nullopt},
        {"UTF-8 mark",
         "\xEF\xBB\xBF"
         "1\n-2\n3\n",
         std::nullopt,
         {1, -2, 3},
         false,
         std::nullopt},
        {"UTF-8 mark, header", "\xEF\xBB\xBFvalue\n1\n-2\n3\n", std::nullopt, {1, -2, 3}, false, "value"},
    };
    for (const Case &c : cases) {
        std::istringstream in(c.text);
        // Three points are asked for. A file that already holds three equally spaced points keeps
        // its codes and does not count as resampled.
        const WaveformFile file = ReadWaveformFile(in, c.volts, 3);
        EXPECT_EQ(file.codes, c.codes) << c.what;
        EXPECT_EQ(file.resampled, c.resampled) << c.what;
        EXPECT_EQ(file.header, c.header) << c.what;
    }
    // Volts become the store's codes through the session API's scaling and
    // resampling: its ends are the scale's ends.
    for (const auto &[text, last] :
         {std::pair{"volts\n-0.5\n1.5\n0.5\n", 0}, {"0,-0.5\n2,1.5\n", 8191}, {"0,-0.5\n1,1.5\n3,0.5\n", 0}}) {
        std::istringstream in(text);
        const WaveformFile file = ReadWaveformFile(in, two_volts, VQ4210_ARB_POINTS);
        // ASSERT ends the test here on a wrong size, because front and back of an empty vector are
        // undefined.
        ASSERT_EQ(file.codes.size(), std::size_t{VQ4210_ARB_POINTS}) << text;
        EXPECT_EQ(file.codes.front(), -8191) << text;
        // The last value follows the scale: 0.5 V is the middle, (0.5 - 0.5) / 1 * 8191 = 0, and
        // 1.5 V is the upper end, 8191.
        EXPECT_EQ(file.codes.back(), last) << text;
        EXPECT_TRUE(file.resampled) << text;
    }
}

TEST(CliWaveformFile, RefusesWithTheLineAndTheReason) {
    struct Case {
        std::string text;
        bool volts;
        const char *message;
    };
    // A header is accepted on the first line only, so a second "point,value" fails on its time
    // field. The UTF-32 little-endian mark begins with the two bytes of the UTF-16 one, so the
    // longer mark has to be tried first. These literals carry explicit lengths for their zero
    // bytes and are split so that the "1" does not join the escape before it.
    const Case cases[] = {
        {"point,value\n0,1\n1,x\n2,3\n", false, "line 3: 'x' is not a whole number"},
        {"point,value\npoint,value\n", false, "line 2: time 'point' is not a number"},
        {"1\n2.5\n3\n", false, "line 2: '2.5' is not a whole number"},
        {"1\n8192\n3\n", false, "line 2: 8192 is outside the samples -8192 to 8191"},
        {"1\n99999999999999999999999\n", false, "line 2: 99999999999999999999999 is outside the samples -8192 to 8191"},
        {"-8193\n2\n3\n", false, "line 1: -8193 is outside the samples -8192 to 8191"},
        {"0\n2.1\n", true, "line 2: 2.1 V is outside the store's range, from -2 V to 2 V"},
        {"0\ninf\n", true, "line 2: value 'inf' is not finite"},
        {"0,1\n0,2\n", false, "line 2: time 0 is not after the time before it"},
        {"0,1\n5\n", false, "line 2: 1 fields where the lines before hold 2"},
        {"1,2,3\n", false, "line 1: 3 fields; a line holds a value, or a time and a value"},
        {"1\n", false, "the file holds 1 point; a waveform needs at least 2"},
        {"", false, "the file holds 0 points; a waveform needs at least 2"},
        {"time,value\n", false, "the file holds 0 points; a waveform needs at least 2"},
        {std::string("\xFF\xFE"
                     "1\0\n\0",
                     6),
         false, "the file is UTF-16 (little-endian) text; save it as UTF-8 or ASCII"},
        {std::string("\xFE\xFF\0"
                     "1\0\n",
                     6),
         false, "the file is UTF-16 (big-endian) text; save it as UTF-8 or ASCII"},
        {std::string("\xFF\xFE\0\0"
                     "1\0\0\0",
                     8),
         false, "the file is UTF-32 (little-endian) text; save it as UTF-8 or ASCII"},
        {std::string("\0\0\xFE\xFF\0\0\0"
                     "1",
                     8),
         false, "the file is UTF-32 (big-endian) text; save it as UTF-8 or ASCII"},
        {"1\n" + std::string(65537, '2') + "\n", false, "line 2: longer than 65536 bytes"},
    };
    for (const Case &c : cases) {
        std::istringstream file(c.text);
        try {
            if (c.volts) {
                // The scale runs from -2 V to 2 V, half of 4 V to either side of an offset of 0,
                // which puts 2.1 V just outside.
                ReadWaveformFile(file, VoltScale{4.0, 0.0}, VQ4210_ARB_POINTS);
            } else {
                ReadWaveformFile(file, std::nullopt, 3);
            }
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const Refusal &refusal) {
            // The whole message is compared, because the line number and the reason are what a
            // user has to correct the file with.
            EXPECT_STREQ(refusal.what(), c.message) << c.text;
        }
    }
}

// The reader has to give up at its line limit instead of looking for the line's end first;
// otherwise this test would not finish.
TEST(CliWaveformFile, ALineWithoutEndIsReadNoFurtherThanTheBound) {
    EndlessInput endless('7');
    std::istream in(&endless);
    try {
        ReadWaveformFile(in, std::nullopt, 3);
        ADD_FAILURE() << "an endless line was accepted";
    } catch (const Refusal &refusal) {
        EXPECT_STREQ(refusal.what(), "line 1: longer than 65536 bytes");
    }
    // One mebibyte is sixteen times the line limit of 65536 bytes. That leaves room for reading
    // ahead in blocks, but not for reading on after the limit.
    EXPECT_LT(endless.served(), std::size_t{1} << 20);
    // A line of exactly 65536 bytes passes the length check and is refused for its value instead.
    // Together with the 65537 digits in the test above, this fixes the limit to the byte.
    std::istringstream longest("1\n" + std::string(65536, '2') + "\n");
    try {
        ReadWaveformFile(longest, std::nullopt, 3);
        ADD_FAILURE() << "a value of 65536 digits was accepted";
    } catch (const Refusal &refusal) {
        EXPECT_THAT(refusal.what(), HasSubstr("is outside the samples")) << "a line at the bound is read";
    }
}

TEST(CliWaveformFile, WrittenFilesReadBackPointForPoint) {
    std::vector<int> codes(16384);
    // 37 and 16383 have no common factor, so the first 16383 points take every code from -8191 to
    // 8191 once, and the last point repeats -8191. The first two are -8191 and 37 - 8191 = -8154,
    // which the start of the file is checked against.
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<int>(i * 37 % 16383) - 8191;
    // The scale spans -1.9 V to 1.4 V. One code is 1.65 V / 8191, about 0.2 mV, so the written
    // volts need enough digits to round back to the same code.
    const VoltScale scale{3.3, -0.25};
    for (const std::optional<VoltScale> &volts : {std::optional<VoltScale>{}, std::optional(scale)}) {
        std::stringstream file;
        WriteWaveformFile(file, codes, volts);
        EXPECT_THAT(file.str(), ::testing::StartsWith(volts ? "point,volts\n0," : "point,value\n0,-8191\n1,-8154\n"));
        const WaveformFile read = ReadWaveformFile(file, volts, codes.size());
        EXPECT_EQ(read.codes, codes) << (volts ? "volts" : "codes");
        // The point numbers in the first column are equally spaced and the count matches the
        // request, so reading must not interpolate.
        EXPECT_FALSE(read.resampled);
        EXPECT_EQ(read.header, volts ? "point,volts" : "point,value");
    }
    // -8192 lies below the scale: written as volts, it is not read back.
    codes[5] = -8192;
    std::stringstream file;
    WriteWaveformFile(file, codes, scale);
    try {
        ReadWaveformFile(file, scale, codes.size());
        ADD_FAILURE() << "-8192 in volts was read";
    } catch (const Refusal &refusal) {
        EXPECT_THAT(refusal.what(), ::testing::StartsWith("line 7: -1.9002 V is outside the store's range"));
    }
}

TEST(CliWaveformFile, ResamplesLinearlyBetweenTheFirstAndLastTime) {
    const std::vector<double> times = {0.0, 1.0, 3.0}, values = {0.0, 10.0, -10.0};
    // Seven points over 0 to 3 lie 0.5 apart. Time 1.5 is a quarter of the way from 10 down to
    // -10, which gives 5.
    EXPECT_EQ(Resample(times, values, 7), (std::vector<double>{0, 5, 10, 5, 0, -5, -10}));
    // Two points are the two ends, so the peak of 10 between them is lost.
    EXPECT_EQ(Resample(times, values, 2), (std::vector<double>{0, -10}));
}

// The trace's vertices of a polyline, as the plot writes them.
std::string Vertices(const std::string &svg) {
    // The search takes the first points attribute in the text, so the trace has to be the first
    // polyline the plot writes.
    const std::string key = "points=\"";
    const std::size_t start = svg.find(key);
    return start == std::string::npos
               ? ""
               : svg.substr(start + key.size(), svg.find('"', start + key.size()) - start - key.size());
}

TEST(CliPlot, DrawsEveryPointOrEachColumnsExtremes) {
    std::ostringstream few;
    WriteWaveformSvg(few, {0, 8191, -8192}, "a <b> & \"c\"");
    // The three points spread over x from 64 to 764, and y grows downwards as SVG has it: code 0
    // lies at 158, the highest code 118 above it and the lowest 118 below.
    EXPECT_EQ(Vertices(few.str()), "64.0,158.0 414.0,40.0 764.0,276.0");
    EXPECT_THAT(few.str(), HasSubstr(">a &lt;b&gt; &amp; &quot;c&quot;</text>"));

    std::vector<int> spike(16384, 0);
    // With 16384 points on 700 columns, about 23 share a column. Drawing one point per column
    // could miss these two neighbours, so the plot has to keep the highest and the lowest of each
    // column.
    spike[9000] = 8191;
    spike[9001] = -8192;
    std::ostringstream many;
    WriteWaveformSvg(many, spike, "spike");
    const std::string vertices = Vertices(many.str());
    EXPECT_THAT(vertices, HasSubstr(",40.0 ")) << "the highest point is drawn";
    EXPECT_THAT(vertices, HasSubstr(",276.0")) << "the lowest point is drawn";
    // Vertices are separated by single blanks, so the number of blanks stands in for the number of
    // vertices.
    EXPECT_LE(std::count(vertices.begin(), vertices.end(), ' '), 2 * 700) << "at most two vertices per column";
    EXPECT_THAT(many.str(), ::testing::EndsWith("</svg>\n"));
}

TEST(CliJson, ReadBackShowsTheKeysOfItsWaveOnly) {
    // The order is that of the wave codes, because the loop below uses the code as the index.
    const char *const expected[] = {
        R"({"channel":1,"wave":"sine","frequency":1000,"amplitude":2,"offset":0.5,"phase":90,"output":true})",
        R"({"channel":1,"wave":"square","frequency":1000,"amplitude":2,"offset":0.5,"phase":90,"duty":25,)"
        R"("output":true})",
        R"({"channel":1,"wave":"ramp","frequency":1000,"amplitude":2,"offset":0.5,"phase":90,"symmetry":25,)"
        R"("output":true})",
        R"({"channel":1,"wave":"pulse","frequency":1000,"amplitude":2,"offset":0.5,"duty":25,"delay":90,)"
        R"("output":true})",
        R"({"channel":1,"wave":"noise","stdev":2,"mean":0.5,"output":true})",
        R"({"channel":1,"wave":"arb","frequency":1000,"amplitude":2,"offset":0.5,"phase":90,"output":true})",
        R"({"channel":1,"wave":"dc","offset":0.5,"output":true})",
    };
    for (int wave = 0; wave < 7; ++wave) {
        // Every wave gets the same full set of numbers; only the code and the settings mask
        // change. A key printed for the wrong wave therefore points to the mask or to its use.
        // Duty and symmetry share 25, and phase and delay share 90.
        const ChannelReadback readback{1, {wave, 1000, 2, 0.5, 90, 25, 25, 90, 2, 0.5, 1, vq42xx_wave_settings(wave)}};
        EXPECT_EQ(ChannelJson(readback), expected[wave]) << "the library's settings of the wave are the vocabulary's";
    }
    // The mask has the bits of frequency and phase alone, so the amplitude of 1 is left out
    // although it is set. The output is printed without a bit of its own.
    EXPECT_EQ(ChannelJson({2, {0, 1, 1, 0, 7, 0, 0, 0, 0, 0, 0, VQ42XX_HAS_FREQUENCY | VQ42XX_HAS_PHASE}}),
              R"({"channel":2,"wave":"sine","frequency":1,"phase":7,"output":false})")
        << "a key the reply lacked is left out";
}

TEST(CliJson, ModesAsSentCarryTheSettingsOfTheirKind) {
    // The braces zero the whole struct, and a state of zero prints as "unknown": nothing has been
    // sent yet, which is not the same as off.
    struct vq42xx_modes modes {};
    EXPECT_EQ(ModesJson(modes), R"({"source":"sent","modulation":{"state":"unknown"},"sweep":{"state":"unknown"},)"
                                R"("burst":{"state":"unknown"}})");
    // The zeros fill settings that FSK does not use, and the JSON leaves those out instead of
    // printing them as 0.
    modes.modulation = {VQ42XX_MODE_ON, VQ4210_MOD_FSK, 0, 20, 0, 2.5e6, 0, VQ4210_SOURCE_EXT};
    modes.sweep = {VQ42XX_MODE_ON, 1e3, 1e4, 1, VQ4210_SOURCE_INT, 1, VQ4210_SWEEP_LOG, VQ4210_SWEEP_DOWN};
    modes.burst = {VQ42XX_MODE_OFF, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ModesJson(modes),
              R"({"source":"sent","modulation":{"state":"on","type":"fsk","frequency":20,"hop_frequency":2500000,)"
              R"("source":"external"},"sweep":{"state":"on","start":1000,"stop":10000,"time":1,"law":"log",)"
              R"("direction":"down","source":"internal","trigger_output":true},"burst":{"state":"off"}})");
    // The readable lines come from the same struct as the JSON and have to agree with it, down to
    // a mode that is off showing its state and nothing else.
    EXPECT_EQ(ModesLines(modes),
              (std::vector<std::string>{
                  "modulation on (as sent): fsk, frequency 20 Hz, hop frequency 2.5 MHz, source external",
                  "sweep on (as sent): 1 kHz to 10 kHz in 1 s, log, down, source internal, trigger output on",
                  "burst off (as sent)"}));
    modes.burst = {VQ42XX_MODE_ON, VQ4210_BURST_GATED, 90, 0, 0, 0, 0, VQ4210_POLARITY_NEG};
    EXPECT_THAT(ModesJson(modes),
                HasSubstr(R"("burst":{"state":"on","kind":"gated","phase":90,"polarity":"negative"})"))
        << "a gated burst sends no period, source, edge or cycles";
}

TEST(CliJson, IdentityErrorsAndStrings) {
    struct vq42xx_identity id = {"USB0::X", "VQ \"Instruments\"", "VQ4210", "SN1", "2.0\x01", 25e6};
    EXPECT_EQ(IdentityJson(id), R"({"resource":"USB0::X","maker":"VQ \"Instruments\"","model":"VQ4210","serial":"SN1",)"
                                R"("firmware":"2.0\u0001","max_frequency":25000000})");
    // Without an identity the entry holds just the resource as listed and the error. The number is
    // 0xBFFF000F read as a signed 32-bit value.
    EXPECT_EQ(ListEntryJson("USB0::Y", nullptr, VQ42XX_ERROR_RSRC_LOCKED, "in use"),
              R"({"resource":"USB0::Y","status":-1073807345,"status_name":"VI_ERROR_RSRC_LOCKED","error":"in use"})");
    EXPECT_EQ(ListEntryJson("USB0::X", &id, VQ42XX_SUCCESS, std::nullopt),
              R"({"resource":"USB0::X","maker":"VQ \"Instruments\"","model":"VQ4210","serial":"SN1",)"
              R"("firmware":"2.0\u0001","max_frequency":25000000,"status":0,"status_name":"VI_SUCCESS"})")
        << "the resource as listed, the identity without an error";
    // No status at all gives null for both the number and the name, so that it cannot be mistaken
    // for 0, which is success.
    EXPECT_EQ(ErrorJson("--freq x refused", std::nullopt),
              R"({"error":"--freq x refused","status":null,"status_name":null})");
    EXPECT_EQ(ErrorJson("failed", -2), R"({"error":"failed","status":-2,"status_name":"ARGUMENT_2"})");
    EXPECT_EQ(JsonString("\xC2\xB5s \xFF\n"), "\"\xC2\xB5s \\u00FF\\n\"");
}

TEST(CliTrace, TransfersAsReadableLines) {
    // The text ends right behind "WAVEDATA,", the point from which the trace counts bytes instead
    // of printing them.
    const std::string header = "WVDT M50,WVNM,w,WAVEDATA,";
    struct Case {
        int direction;
        std::string bytes;
        int status;
        const char *line;
    };
    // The arrow gives the direction, and a plain success adds nothing to the line. Other statuses
    // follow by name and hex value, or by hex value alone when they have no name. The cast turns
    // the unsigned literal, too large for an int, into the negative status.
    const Case cases[] = {
        {VQ42XX_TRACE_WRITE, "C1:BSWV?\r", VQ42XX_SUCCESS, R"(-> "C1:BSWV?\r")"},
        {VQ42XX_TRACE_READ, std::string("a\tb\x01\xFF\"\\\n\0", 9), VQ42XX_SUCCESS, R"(<- "a\tb\x01\xFF\"\\\n\x00")"},
        {VQ42XX_TRACE_READ, "", VQ42XX_ERROR_TMO, R"(<- ""  VI_ERROR_TMO (0xBFFF0015))"},
        {VQ42XX_TRACE_READ, "abc", VQ42XX_SUCCESS_MAX_CNT, R"(<- "abc"  VI_SUCCESS_MAX_CNT (0x3FFF0006))"},
        {VQ42XX_TRACE_WRITE, "x", static_cast<int>(0xBFFF9999u), R"(-> "x"  status 0xBFFF9999)"},
        {VQ42XX_TRACE_WRITE, header + std::string(32768, '\0'), VQ42XX_SUCCESS,
         R"(-> "WVDT M50,WVNM,w,WAVEDATA," + 32768 bytes of data)"},
        {VQ42XX_TRACE_READ, header, VQ42XX_SUCCESS, R"(<- "WVDT M50,WVNM,w,WAVEDATA," + 0 bytes of data)"},
    };
    for (const Case &c : cases) EXPECT_EQ(DescribeTransfer(c.direction, c.bytes, c.status), c.line) << c.line;
}

TEST(CliOutcome, DriverResultsBecomeRefusalsNamingTheArgumentOrFailures) {
    // Turns the three ways out of Expect into text: the status handed back, a Refusal, or a
    // Failure.
    const auto outcome = [](int status) {
        try {
            return "returned " + std::to_string(Expect("vq42xx_X", status));
        } catch (const Refusal &refusal) {
            return std::string("refused: ") + refusal.what();
        } catch (const Failure &failure) {
            return std::string("failed: ") + failure.what();
        }
    };
    EXPECT_EQ(outcome(0), "returned 0");
    // A positive status is a completion with a remark, not an error, so it has to come back to the
    // caller unchanged.
    EXPECT_EQ(outcome(VQ42XX_SUCCESS_MAX_CNT), "returned " + std::to_string(VQ42XX_SUCCESS_MAX_CNT));
    EXPECT_EQ(outcome(-2), "refused: refused by vq42xx_X ARGUMENT_2 (-2): " + std::string(vq42xx_status_text(-2)));
    EXPECT_EQ(outcome(VQ42XX_ERROR_RSRC_LOCKED), "failed: vq42xx_X failed: VI_ERROR_RSRC_LOCKED (0xBFFF000F), " +
                                                     std::string(vq42xx_status_text(VQ42XX_ERROR_RSRC_LOCKED)));
}

TEST(CliWords, LinesSplitAsAShellSplitsThem) {
    struct Case {
        const char *line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"set 1 --freq 1k", {"set", "1", "--freq", "1k"}},
        {"  query '*IDN?\\n'  # the identity", {"query", "*IDN?\\n"}},
        {"arb upload 3 \"my file.csv\" --name \"a \\\"b\\\"\"",
         {"arb", "upload", "3", "my file.csv", "--name", "a \"b\""}},
        {"write C1:OUTP\\ ON\\\\r", {"write", "C1:OUTP ON\\r"}},
        {"# only a comment", {}},
        {"set 1 --name a#b", {"set", "1", "--name", "a#b"}},
        {"x ''", {"x", ""}},
        {"", {}},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(SplitWords(c.line, error), c.words) << c.line;
    }
    std::string error;
    // An open quote gives nullopt, which differs from the empty list of words that a mere comment
    // yields.
    EXPECT_EQ(SplitWords("query 'x", error), std::nullopt);
    EXPECT_EQ(error, "unterminated ' quote");
}

#if !defined(_WIN32)
TEST(CliUsbPermission, NamesTheNodesOfTheManufacturerThatMayNotBeOpened) {
    const std::filesystem::path devices = std::filesystem::temp_directory_path() / "vq42xx_test_sysfs";
    // Removes what an interrupted earlier run may have left behind, since a stale device directory
    // would be picked up as well.
    std::filesystem::remove_all(devices);
    // Builds one device directory in the layout of Linux sysfs, where each attribute is a small
    // file whose text ends in a newline that the reader has to drop.
    const auto device = [&devices](const char *name, const char *vendor, const char *bus, const char *number) {
        std::filesystem::create_directories(devices / name);
        std::ofstream(devices / name / "idVendor") << vendor << '\n';
        std::ofstream(devices / name / "busnum") << bus << '\n';
        std::ofstream(devices / name / "devnum") << number << '\n';
    };
    device("1-1", "f4ed", "1", "4");
    device("1-2", "f4ed", "1", "7");
    device("2-1", "1d6b", "2", "1");
    std::vector<std::string> asked;
    // The callback stands in for the real access test: it notes each node asked about and refuses
    // just one. Bus 1 and device 4 become "001/004", both padded to three digits.
    const std::vector<std::string> refused = UnopenableUsbNodes(devices.string(), [&asked](const std::string &node) {
        asked.push_back(node);
        return node != "/dev/bus/usb/001/004";
    });
    EXPECT_THAT(refused, ::testing::ElementsAre("/dev/bus/usb/001/004"));
    // Any order will do, because directory iteration does not promise one.
    EXPECT_THAT(asked, ::testing::UnorderedElementsAre("/dev/bus/usb/001/004", "/dev/bus/usb/001/007"))
        << "only the manufacturer's devices";
    // A devices directory that does not exist gives an empty list instead of an exception, even
    // though this callback would refuse every node.
    EXPECT_THAT(UnopenableUsbNodes((devices / "none").string(), [](const std::string &) { return false; }),
                ::testing::IsEmpty());
    std::filesystem::remove_all(devices);
}
#endif

}  // namespace
}  // namespace vq::test
