// The command-line program's conversions: quantities with SI prefixes, the
// waveform CSV files and plots, the trace lines and the driver's results.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "outcome.h"
#include "visa/visa.h"
#include "quantity.h"
#include "traffic.h"
#include "waveform_csv.h"
#include "waveform_plot.h"

namespace vq::test {
namespace {

using namespace cli;
using ::testing::HasSubstr;

// Checks the command-line program's conversion functions on values and streams held in memory,
// without opening an instrument. Tables of cases feed one function in a loop, and the failing case
// is streamed into the assertion to tell it from its neighbours. Quantity parsing reports bad text
// as an empty optional, while reading a CSV file or judging a driver status throws, so those tests
// catch the exception and compare its message. Expected texts are compared exactly for the most
// part, which makes the wording of messages part of what is tested.
TEST(CliQuantity, ParsesNumbersWithPrefixAndUnit) {
    struct Case {
        const char *text;
        const char *unit;
        double value;
    };
    // The unit may be left out, and 1kHZ is accepted for Hz. The bytes C2 B5 are the UTF-8 micro
    // sign, an alternative to u. A prefix scales a number that has its own exponent: 1.5e3k is
    // 1500 times 1000, or 1.5e6.
    const Case cases[] = {
        {"1k", "Hz", 1e3},         {"2.5M", "Hz", 2.5e6}, {"100m", "V", 0.1},   {"10u", "s", 1e-5},
        {"10\xC2\xB5", "s", 1e-5}, {"5n", "s", 5e-9},     {"3p", "s", 3e-12},   {"1G", "Hz", 1e9},
        {"-1.5", "V", -1.5},       {"+2", "V", 2},        {"1e-6", "Hz", 1e-6}, {"2.5MHz", "Hz", 2.5e6},
        {"1kHZ", "Hz", 1e3},       {"100mV", "V", 0.1},   {"5s", "s", 5},       {"1ms", "s", 1e-3},
        {"50%", "%", 50},          {"90deg", "deg", 90},  {"0", "V", 0},        {"1.5e3k", "Hz", 1.5e6},
    };
    // The comparison is exact, so the scaled result must be the very double the literal gives:
    // 100m has to equal 0.1 to the last bit.
    for (const Case &c : cases) EXPECT_EQ(ParseQuantity(c.text, c.unit), c.value) << c.text;
}

TEST(CliQuantity, RefusesWhatIsNotAFiniteQuantity) {
    // Two cases overflow in different places: 1e400 is already too large for a double, while 1e306
    // is finite and only becomes too large once G multiplies it by 1e9. 1kV is well formed but has
    // the wrong unit, as Hz is asked for.
    for (const char *text : {"", "k", "1q", "1kk", "1 k", "abc", "1e", "1kV", "inf", "nan", "1e400", "1e306G", "+-1",
                             "1,5", "0x10", "1Hz "}) {
        EXPECT_EQ(ParseQuantity(text, "Hz"), std::nullopt) << text;
    }
}

TEST(CliQuantity, FormatsWithTheFittingPrefix) {
    struct Case {
        double value;
        const char *unit;
        const char *text;
    };
    // The prefix has to fit the rounded number: 999999.9999 rounds to 1000000 at six significant
    // digits, so it reads 1 MHz and not 1000 kHz. Negative zero loses its sign, % and deg take no
    // prefix here, and values beyond G stay in G, as 2e12 does.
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
    };
    for (const Case &c : cases) EXPECT_EQ(FormatQuantity(c.value, c.unit), c.text) << c.value;
    // Plain digits are expected even where a general format would switch to an exponent such as
    // 2.5e+07.
    EXPECT_EQ(ShortestText(25e6), "25000000");
    EXPECT_EQ(ShortestText(0.000125), "0.000125");
}

TEST(CliCsv, WaveformsRoundTrip) {
    std::vector<int> points(16384);
    // 37 is odd and 16384 is a power of two, so the products modulo 16384 hit each sample value
    // from -8192 to 8191 exactly once. The first two are 0 - 8192 = -8192 and 37 - 8192 = -8155.
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<int>(i * 37 % 16384) - 8192;
    std::stringstream file;
    WriteWaveformCsv(file, points);
    // str() copies the text without moving the read position, so the read below still starts at
    // the header.
    EXPECT_THAT(file.str(), ::testing::StartsWith("point,value\n0,-8192\n1,-8155\n"));
    EXPECT_EQ(ReadWaveformCsv(file, static_cast<int>(points.size())), points);
}

TEST(CliCsv, ReadsOneColumnOrTheLastOfSeveral) {
    struct Case {
        const char *text;
        std::vector<int> points;
    };
    // Only the last field of a line counts, and lines may differ in their number of fields. In the
    // last case the first line ends in 1, a number, so it is data and not a header. Blank lines,
    // CRLF endings, blanks around fields and a missing final newline are all accepted.
    const Case cases[] = {
        {"1\n-2\n3\n", {1, -2, 3}},
        {"value\r\n8191\r\n-8192\r\n0\r\n", {8191, -8192, 0}},
        {"\n  t , v \n0, 5\n1 ,6 \n\n2,7", {5, 6, 7}},
        {"a;b,c,1\nx,2\n3", {1, 2, 3}},
    };
    for (const Case &c : cases) {
        std::istringstream file(c.text);
        EXPECT_EQ(ReadWaveformCsv(file, 3), c.points) << c.text;
    }
}

TEST(CliCsv, RefusesWithTheLineAndTheReason) {
    struct Case {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"point,value\n0,1\n1,x\n2,3\n", "line 3: 'x' is not a whole number"},
        {"point,value\npoint,value\n", "line 2: 'value' is not a whole number"},
        {"1\n2.5\n3\n", "line 2: '2.5' is not a whole number"},
        {"1\n8192\n3\n", "line 2: 8192 is outside the samples -8192 to 8191"},
        {"-8193\n2\n3\n", "line 1: -8193 is outside the samples -8192 to 8191"},
        {"1\n2\n", "the file holds 2 points; a waveform has exactly 3"},
        {"", "the file holds 0 points; a waveform has exactly 3"},
        {"1\n2\n3\n4\n", "line 4: more than 3 points; a waveform has exactly 3"},
    };
    for (const Case &c : cases) {
        std::istringstream file(c.text);
        try {
            ReadWaveformCsv(file, 3);
            // Reached only when nothing was thrown. An exception of another type passes the catch
            // below and fails the test too.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const Refusal &refusal) {
            EXPECT_STREQ(refusal.what(), c.message) << c.text;
        }
    }
}

// The trace's vertices of a polyline, as the plot writes them.
std::string Vertices(const std::string &svg) {
    const std::string key = "points=\"";
    const std::size_t start = svg.find(key);
    // The check for npos matters: adding the key's 8 characters to it would wrap round to 7 and
    // cut out unrelated text.
    return start == std::string::npos
               ? ""
               : svg.substr(start + key.size(), svg.find('"', start + key.size()) - start - key.size());
}

TEST(CliPlot, DrawsEveryPointOrEachColumnsExtremes) {
    std::ostringstream few;
    WriteWaveformSvg(few, {0, 8191, -8192}, "a <b> & \"c\"");
    // The drawing area runs from x 64 to 764 and from y 40 for 8191 down to 276 for -8192. Zero
    // lies halfway, at (40 + 276) / 2 = 158.
    EXPECT_EQ(Vertices(few.str()), "64.0,158.0 414.0,40.0 764.0,276.0");
    EXPECT_THAT(few.str(), HasSubstr(">a &lt;b&gt; &amp; &quot;c&quot;</text>"));

    // 16384 points on 700 columns are about 23 to a column, so thinning that kept one sample of
    // each group could lose these two neighbouring peaks.
    std::vector<int> spike(16384, 0);
    spike[9000] = 8191;
    spike[9001] = -8192;
    std::ostringstream many;
    WriteWaveformSvg(many, spike, "spike");
    const std::string vertices = Vertices(many.str());
    // The comma ties the match to a y coordinate, since vertices are written as x,y.
    EXPECT_THAT(vertices, HasSubstr(",40.0 ")) << "the highest point is drawn";
    EXPECT_THAT(vertices, HasSubstr(",276.0")) << "the lowest point is drawn";
    EXPECT_LE(std::count(vertices.begin(), vertices.end(), ' '), 2 * 700) << "at most two vertices per column";
    EXPECT_THAT(many.str(), ::testing::EndsWith("</svg>\n"));
}

TEST(CliTrace, TransfersAsReadableLines) {
    using visa::Transfer;
    const std::string header = "WVDT M50,WVNM,w,WAVEDATA,";
    struct Case {
        Transfer transfer;
        std::string bytes;
        visa::ViStatus status;
        const char *line;
    };
    // The length 9 keeps the trailing zero byte, which a plain literal would lose. A plain success
    // adds nothing to the line; other statuses, the positive warning included, add their name and
    // 32-bit code, or only the code when it has no name. What follows the WAVEDATA marker is
    // counted, not printed: 32768 bytes are 16384 samples of two bytes.
    const Case cases[] = {
        {Transfer::Write, "C1:BSWV?\r", visa::VI_SUCCESS, R"(-> "C1:BSWV?\r")"},
        {Transfer::Read, std::string("a\tb\x01\xFF\"\\\n\0", 9), visa::VI_SUCCESS, R"(<- "a\tb\x01\xFF\"\\\n\x00")"},
        {Transfer::Read, "", visa::VI_ERROR_TMO, R"(<- ""  VI_ERROR_TMO (0xBFFF0015))"},
        {Transfer::Read, "abc", visa::VI_SUCCESS_MAX_CNT, R"(<- "abc"  VI_SUCCESS_MAX_CNT (0x3FFF0006))"},
        {Transfer::Write, "x", static_cast<visa::ViStatus>(0xBFFF9999u), R"(-> "x"  VISA error 0xBFFF9999)"},
        {Transfer::Write, header + std::string(32768, '\0'), visa::VI_SUCCESS,
         R"(-> "WVDT M50,WVNM,w,WAVEDATA," + 32768 bytes of data)"},
        {Transfer::Read, header, visa::VI_SUCCESS, R"(<- "WVDT M50,WVNM,w,WAVEDATA," + 0 bytes of data)"},
    };
    for (const Case &c : cases) EXPECT_EQ(DescribeTransfer(c.transfer, c.bytes, c.status), c.line) << c.line;
}

TEST(CliOutcome, DriverResultsBecomeRefusalsNamingTheArgumentOrFailures) {
    // Turns the three ways out of Expect, a returned status, a Refusal and a Failure, into text
    // that one comparison can check.
    const auto outcome = [](int status) {
        try {
            return "returned " +
                   std::to_string(
                       Expect("vq4210_X", status, {{"first", "channel 3", "1 or 2"}, {"second", "--freq 9", "small"}}));
        } catch (const Refusal &refusal) {
            return std::string("refused: ") + refusal.what();
        } catch (const Failure &failure) {
            return std::string("failed: ") + failure.what();
        }
    };
    EXPECT_EQ(outcome(0), "returned 0");
    // A positive status is a success with a warning, so it is returned unchanged and not thrown.
    EXPECT_EQ(outcome(visa::VI_SUCCESS_MAX_CNT), "returned " + std::to_string(visa::VI_SUCCESS_MAX_CNT));
    // Status -n picks the n-th entry of the argument list. The list has two entries, so -3 below
    // names no argument and becomes a failure, shown as the unsigned 32-bit value 0xFFFFFFFD.
    EXPECT_EQ(outcome(-1), "refused: channel 3 refused: first must be 1 or 2 (vq4210_X returned -1)");
    EXPECT_EQ(outcome(-2), "refused: --freq 9 refused: second must be small (vq4210_X returned -2)");
    EXPECT_EQ(outcome(-3), "failed: vq4210_X failed: VISA error 0xFFFFFFFD");
    EXPECT_EQ(outcome(visa::VI_ERROR_RSRC_LOCKED), "failed: vq4210_X failed: VI_ERROR_RSRC_LOCKED (0xBFFF000F)");
}

}  // namespace
}  // namespace vq::test
