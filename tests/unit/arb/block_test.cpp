/*
 * Checks how waveform points become the bytes of an upload block and how they are found again in a
 * reply, on memory alone and without a connection. An upload takes its buffer size from
 * UploadBufferBytes, given the length of the name, and EncodeUploadBlock then returns the length
 * of the block or -1. The two directions are not mirror images: encoding cuts an int to fourteen
 * bits, while decoding looks at the full sixteen-bit word. Values from -8192 to 8191 come back
 * unchanged.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "arb/transfer_block.h"

namespace vq::test {
namespace {

using namespace arb;

constexpr int kUntouched = INT_MAX;  // no word decodes to it

// The braces make a string of exactly these two characters, zero bytes included. They also refuse
// a narrowing conversion, hence the casts.
std::string Bytes(std::uint8_t low, std::uint8_t high) { return {static_cast<char>(low), static_cast<char>(high)}; }

// Values outside the range wrap: -8192 and 8192 both have 0x2000 in their low fourteen bits and
// travel as 00 20, and 16384 becomes 0.
TEST(UploadCoding, EachPointTravelsAsItsLowFourteenBitsLowByteFirst) {
    const struct {
        int value;
        std::string bytes;
    } cases[] = {
        {0, Bytes(0x00, 0x00)},      {8191, Bytes(0xFF, 0x1F)},    {-1, Bytes(0xFF, 0x3F)},
        {-8192, Bytes(0x00, 0x20)},  {8192, Bytes(0x00, 0x20)},    {16383, Bytes(0xFF, 0x3F)},
        {16384, Bytes(0x00, 0x00)},  {INT_MIN, Bytes(0x00, 0x00)}, {INT_MAX, Bytes(0xFF, 0x3F)},
        {0x1234, Bytes(0x34, 0x12)},
    };
    std::vector<int> points(kPoints, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) points[i] = cases[i].value;
    std::vector<char> buffer(*UploadBufferBytes(0));
    const int length = EncodeUploadBlock(buffer, {50, "", 1.0, 1.0, 0.0}, ConstPoints(points.data(), kPoints));
    // Guards the subtraction below, which after a result of -1 would point in front of the buffer.
    ASSERT_GT(length, static_cast<int>(kSampleBytes));
    const std::string samples(buffer.data() + length - kSampleBytes, kSampleBytes);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(samples.substr(2 * i, 2), cases[i].bytes) << cases[i].value;
    }
}

// Words from 0x2000 to 0x7FFF come out 16384 lower: 0x3FFF gives -1 and 0x7FFF gives 16383. Words
// with the top bit set keep their signed value, so 0x8000 is -32768.
TEST(DownloadCoding, EachWordIsTakenAsASignedSixteenBitSample) {
    const struct {
        std::string bytes;
        int value;
    } cases[] = {
        {Bytes(0x00, 0x00), 0},      {Bytes(0xFF, 0x1F), 8191}, {Bytes(0x00, 0x20), -8192},
        {Bytes(0xFF, 0x3F), -1},     {Bytes(0x00, 0x40), 0},    {Bytes(0xFF, 0x7F), 16383},
        {Bytes(0x00, 0x80), -32768}, {Bytes(0xFF, 0xFF), -1},   {Bytes(0x34, 0x12), 0x1234},
    };
    std::string samples(kSampleBytes, '\0');
    for (std::size_t i = 0; i < std::size(cases); ++i) samples.replace(2 * i, 2, cases[i].bytes);
    const std::string reply = "WAVEDATA," + samples;
    std::vector<int> points(kPoints, kUntouched);
    ASSERT_TRUE(DecodeDownload(reply, Points(points.data(), kPoints)));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(points[i], cases[i].value) << i;
    // The last point was INT_MAX before, so the zero shows that decoding went to the end.
    EXPECT_EQ(points[kPoints - 1], 0);
}

TEST(TransferBlock, AnUploadedBlockDownloadsToTheSamePoints) {
    std::vector<int> sent(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) sent[i] = static_cast<int>(i) - 8192;
    std::vector<char> buffer(*UploadBufferBytes(4));
    const int length = EncodeUploadBlock(buffer, {51, "ramp", 1e3, 2.0, -0.5}, ConstPoints(sent.data(), kPoints));
    ASSERT_GT(length, 0);
    std::vector<int> received(kPoints, kUntouched);
    // The block goes in with its header, and with the returned length, since the buffer may be
    // larger than the block.
    ASSERT_TRUE(DecodeDownload({buffer.data(), static_cast<std::size_t>(length)}, Points(received.data(), kPoints)));
    EXPECT_EQ(received, sent);
}

// A name holding the marker is refused in any case of its letters; a store
// that got one before stays readable: its samples are found behind the
// marker that follows the name.
TEST(TransferBlock, TheMarkerIsNoPartOfAName) {
    for (const char *name : {"WAVEDATA", "wavedata", "my WaveData 2", "xWAVEDATAx"}) {
        EXPECT_FALSE(IsStorableName(name)) << name;
    }
    for (const char *name : {"WAVEDAT", "WAVE DATA", "AVEDATA", ""}) EXPECT_TRUE(IsStorableName(name)) << name;

    std::vector<int> sent(kPoints);
    for (std::size_t i = 0; i < kPoints; ++i) sent[i] = static_cast<int>(i % 1000);
    for (const char *name : {"WAVEDATA", "xWAVEDATAx", "WAVEDATA WAVEDATA"}) {
        const std::string header = std::string("WVDT M51,WVNM,") + name + ",TYPE,5,LENGTH,32KB,FREQ,1000HZ,WAVEDATA,";
        std::vector<char> buffer(*UploadBufferBytes(0));
        // Just the samples of this block are used; the header with the marker in its name is
        // written by hand above.
        const int length = EncodeUploadBlock(buffer, {51, "", 1e3, 2.0, 0}, ConstPoints(sent.data(), kPoints));
        const std::string reply = header + std::string(buffer.data() + length - kSampleBytes, kSampleBytes);
        std::vector<int> received(kPoints, kUntouched);
        ASSERT_TRUE(DecodeDownload(reply, Points(received.data(), kPoints))) << name;
        EXPECT_EQ(received, sent) << name;
    }
}

TEST(TransferBlock, ABufferTooSmallForTheHeaderIsNotWritten) {
    std::vector<int> points(kPoints, 1);
    std::vector<char> buffer(kSampleBytes + 20, 'x');
    EXPECT_EQ(EncodeUploadBlock(buffer, {50, "wave", 1.0, 1.0, 0.0}, ConstPoints(points.data(), kPoints)), -1);
    // Looks at the bytes from 20 on, the room that the samples would have taken.
    EXPECT_EQ(std::string(buffer.begin() + 20, buffer.end()), std::string(kSampleBytes, 'x'));
}

TEST(TransferBlock, ANameTooLongForOneWriteGetsNoBuffer) {
    EXPECT_TRUE(UploadBufferBytes(1 << 20).has_value());
    // Name and samples already add up to INT_MAX here, with no room for the rest of the header.
    // For SIZE_MAX a plain sum would wrap round to a small number.
    EXPECT_FALSE(UploadBufferBytes(INT_MAX - kSampleBytes).has_value());
    EXPECT_FALSE(UploadBufferBytes(SIZE_MAX).has_value());
}

}  // namespace
}  // namespace vq::test
