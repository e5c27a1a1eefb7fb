// The file format of recordings: what is written reads back byte for byte,
// and a file that is no recording is refused with its line and the reason.
#include "visa/recording.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace vq::visa::recording {
namespace {

using ::testing::HasSubstr;

constexpr char kHeader[] = "{\"format\":\"vq42xx recording\",\"version\":1}\n";

TEST(RecordingFormat, TransfersReadBackAsWrittenTextAndBlocksAlike) {
    // Seven bytes with a zero among them, hence the explicit length; base64 takes them as 3 + 3 +
    // 1, which ends the encoded text in ==.
    const std::string samples("\x00\xE0\x01\x02\xFF\x7F\n", 7);
    // The last field is the line number, which Parse fills in, so it is 0 here. VI_ERROR_TMO is
    // negative, so the sign of a status has to survive as well.
    const Exchange exchanges[] = {
        {0.25, Direction::Write, "C1:BSWV FRQ,1000.000000\r", 0, 0},
        {0.5, Direction::Read, "quote \" backslash \\ tab \t\n", VI_SUCCESS_MAX_CNT, 0},
        {1, Direction::Write, "WVDT M50,WVNM,w,WAVEDATA," + samples, 0, 0},
        {1, Direction::Write, "WAVEDATA," + samples.substr(0, 5), 0, 0},  // each padding of base64
        {1, Direction::Write, "WAVEDATA," + samples.substr(0, 4), 0, 0},
        {2, Direction::Read, "", VI_ERROR_TMO, 0},
    };
    Header header;
    header.resource = "USB0::0xF4ED::0xEE3A::SN1::0::INSTR";
    header.model = "VQ4210";
    header.unrecorded = 7;
    std::string file = HeaderLine(header);
    for (const Exchange &exchange : exchanges) file += ExchangeLine(exchange);
    // The bytes after WAVEDATA, go into base64, while the command in front of them stays readable
    // text.
    EXPECT_THAT(file, HasSubstr("\"text\":\"WVDT M50,WVNM,w,WAVEDATA,\",\"base64\":\"AOABAv9/Cg==\""));

    Recording read;
    std::string error;
    ASSERT_TRUE(Parse(file, read, error)) << error;
    EXPECT_EQ(read.header.resource, header.resource);
    EXPECT_EQ(read.header.model, "VQ4210");
    EXPECT_EQ(read.header.unrecorded, 7u);
    ASSERT_EQ(read.exchanges.size(), std::size(exchanges));
    for (std::size_t at = 0; at < read.exchanges.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(read.exchanges[at].bytes, exchanges[at].bytes);
        EXPECT_EQ(read.exchanges[at].direction, exchanges[at].direction);
        EXPECT_EQ(read.exchanges[at].status, exchanges[at].status);
        EXPECT_DOUBLE_EQ(read.exchanges[at].seconds, exchanges[at].seconds);
        EXPECT_EQ(read.exchanges[at].line, at + 2);
    }
}

// Found by the fuzz target: both once wrote lines that did not read back.
TEST(RecordingFormat, HugeTimesAndBytesBeyondAsciiInTheFirstLineStillReadBack) {
    Header header;
    // Holds two bytes beyond ASCII and a control byte. Each byte beyond ASCII comes back as a
    // question mark, which makes two here, while \x01 survives unchanged.
    header.maker = "Caf\xC3\xA9\x01";
    Recording read;
    std::string error;
    ASSERT_TRUE(Parse(HeaderLine(header) + ExchangeLine({1e300, Direction::Read, "", 0, 0}), read, error)) << error;
    EXPECT_EQ(read.header.maker, "Caf??\x01");
    ASSERT_EQ(read.exchanges.size(), 1u);
    EXPECT_DOUBLE_EQ(read.exchanges[0].seconds, 1e300);
}

TEST(RecordingFormat, BlankLinesCountAndCarriageReturnsEndLines) {
    Recording read;
    std::string error;
    ASSERT_TRUE(Parse(std::string(kHeader) + "\r\n\n{\"t\":0,\"dir\":\"read\",\"status\":0}\r\n", read, error))
        << error;
    ASSERT_EQ(read.exchanges.size(), 1u);
    EXPECT_EQ(read.exchanges[0].line, 4u);
    EXPECT_EQ(read.exchanges[0].bytes, "");
}

// Each refusal names the line at fault, except for the empty file, which has no line to name.
// Among the values, 2147483648 is one more than a signed 32-bit status can hold, AB= is not a
// multiple of four characters, and A=== carries six bits, too few for a byte. The appended lines
// have no newline, so the last line is read without one.
TEST(RecordingFormat, AFileThatIsNoRecordingIsRefusedAtItsLine) {
    const struct {
        std::string text, error;
    } cases[] = {
        {"", "the file holds no first line of a recording"},
        {"{\"format\":\"other\",\"version\":1}", "line 1: is not the first line of a recording"},
        {"{\"format\":\"vq42xx recording\",\"version\":2}", "line 1: holds version 2 of the format"},
        {"{\"format\":\"vq42xx recording\",\"version\":0}", "line 1: \"version\" is not a whole number from 1"},
        {"{\"format\":\"vq42xx recording\"}", "line 1: \"version\" is missing"},
        {std::string(kHeader) + "[1]", "line 2: is not a JSON object"},
        {std::string(kHeader) + "{\"t\":0,\"dir\":\"read\",\"status\":0", "line 2: is not JSON"},
        {std::string(kHeader) + "{\"t\":0,\"dir\":\"read\",\"status\":0} {}", "line 2: is not JSON"},
        {std::string(kHeader) + "{\"t\":{},\"dir\":\"read\",\"status\":0}",
         "line 2: holds an object inside its object"},
        {std::string(kHeader) + "{\"t\":[0],\"dir\":\"read\",\"status\":0}", "line 2: holds an array"},
        {std::string(kHeader) + "{\"t\":0,\"t\":1,\"dir\":\"read\",\"status\":0}", "line 2: gives \"t\" twice"},
        {std::string(kHeader) + "{\"t\":-1,\"dir\":\"read\",\"status\":0}", "line 2: \"t\" is not a number of seconds"},
        {std::string(kHeader) + "{\"t\":0,\"dir\":\"up\",\"status\":0}", "line 2: \"dir\" is neither"},
        {std::string(kHeader) + "{\"t\":0,\"dir\":\"read\",\"text\":1,\"status\":0}",
         "line 2: \"text\" is not a string"},
        {std::string(kHeader) + "{\"t\":0,\"dir\":\"read\",\"base64\":\"AB=\",\"status\":0}",
         "line 2: \"base64\" is not base64"},
        {std::string(kHeader) + "{\"t\":0,\"dir\":\"read\",\"base64\":\"A===\",\"status\":0}",
         "line 2: \"base64\" is not base64"},
        {std::string(kHeader) + "{\"t\":0,\"dir\":\"read\",\"status\":2147483648}",
         "line 2: \"status\" is not a whole"},
        {std::string(kHeader) + "{\"t\":0,\"dir\":\"read\",\"status\":1.5}", "line 2: \"status\" is not a whole"},
        {std::string(kHeader) + "{\"t\":0,\"dir\":\"read\"}", "line 2: \"status\" is missing"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Recording read;
        std::string error;
        EXPECT_FALSE(Parse(c.text, read, error));
        EXPECT_THAT(error, ::testing::StartsWith(c.error));
    }
}

TEST(RecordingFormat, LinesAndFilesBeyondTheirBoundsAreRefused) {
    Recording read;
    std::string error;
    // One byte over the limit, and made of spaces, so that the error has to come from the length.
    const std::string long_line = std::string(kHeader) + std::string(kMaxLineBytes + 1, ' ') + "\n";
    EXPECT_FALSE(Parse(long_line, read, error));
    EXPECT_EQ(error, "line 2: is longer than 4 MiB");
    // A file of blank lines has no header either, yet the size is what gets reported, so it is
    // judged first.
    EXPECT_FALSE(Parse(std::string(kMaxFileBytes + 1, '\n'), read, error));
    EXPECT_EQ(error, "the file is larger than 64 MiB");
}

TEST(RecordingFormat, CommandHeadersAndExcerpts) {
    const struct {
        const char *command, *header;
    } headers[] = {
        {"C1:BSWV FRQ,1000.000000\r", "C1:BSWV"}, {"*IDN?\n", "*IDN?"}, {"\n", ""}, {"WVDT M50,WVNM,w", "WVDT"}};
    // The header ends at the first space or line end, and a question mark belongs to it.
    for (const auto &h : headers) EXPECT_EQ(CommandHeader(h.command), h.header) << h.command;

    EXPECT_EQ(Excerpt("C1:OUTP ON\r"), "\"C1:OUTP ON\\r\"");
    EXPECT_EQ(Excerpt(std::string("\x01\xFF", 2)), "\"\\x01\\xFF\"");
    // The b is at offset 100 of 201 bytes. Excerpt with 100 has to show that spot, mark the cut on
    // either side with dots, and add the full size.
    const std::string block = std::string(100, 'a') + "b" + std::string(100, 'a');
    const std::string excerpt = Excerpt(block, 100);
    EXPECT_THAT(excerpt, ::testing::MatchesRegex("\"\\.\\.\\.a+ba+\\.\\.\\.\" \\(201 bytes\\)"));
}

}  // namespace
}  // namespace vq::visa::recording
