// The volts scaling of the stores: the round trip within one code, the
// resampling of any number of points, the scale derived from the extremes,
// and what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "vq42xx.h"

namespace {

// Passed as an amplitude or offset, a NaN asks for that value to be derived from the data; passed
// as a sample, it is refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kPoints = VQ4210_ARB_POINTS;

// Samples three whole periods, with `amplitude` as the peak-to-peak height. Dividing by count - 1
// puts the first and last points on the two ends of the span, so calls with different counts
// sample the same curve over the same time. The count must be at least 2, or the division is by
// zero.
std::vector<double> Sine(std::size_t count, double amplitude, double offset) {
    std::vector<double> volts(count);
    for (std::size_t i = 0; i < count; ++i) {
        volts[i] =
            offset + amplitude / 2 *
                         std::sin(2 * std::numbers::pi * 3 * static_cast<double>(i) / static_cast<double>(count - 1));
    }
    return volts;
}

TEST(Volts, TheRoundTripStaysWithinHalfACode) {
    const double amplitude = 3.0, offset = -0.5;
    const std::vector<double> volts = Sine(kPoints, amplitude, offset);
    std::vector<int> codes(kPoints);
    size_t first_bad = 0;
    ASSERT_EQ(vq42xx_volts_to_codes(volts.data(), kPoints, amplitude, offset, codes.data(), &first_bad), 0);
    // When no sample is refused, first_bad comes back as the number of points, one past the last
    // index.
    EXPECT_EQ(first_bad, kPoints);
    std::vector<double> back(kPoints);
    ASSERT_EQ(vq42xx_codes_to_volts(codes.data(), amplitude, offset, back.data()), 0);
    // Half the amplitude spans 8191 codes, so here one code is 1.5 / 8191, about 0.000183 V.
    // Rounding to the nearest code loses at most half of that, and the 1e-12 leaves room for
    // floating-point error.
    const double code_step = amplitude / 2 / VQ42XX_FULL_SCALE;
    for (std::size_t i = 0; i < kPoints; ++i) ASSERT_LE(std::fabs(back[i] - volts[i]), code_step / 2 + 1e-12) << i;
    EXPECT_EQ(*std::max_element(codes.begin(), codes.end()), VQ42XX_FULL_SCALE);
    EXPECT_EQ(*std::min_element(codes.begin(), codes.end()), -VQ42XX_FULL_SCALE);
}

TEST(Volts, TheEndsOfTheScaleAreTheFullScaleCodes) {
    std::vector<int> codes(kPoints);
    // The ends are offset ± amplitude / 2, that is 2 - 1 and 2 + 1. Only two points are given, so
    // all the codes between them are interpolated.
    const double ends[] = {1.0, 3.0};  // offset 2, amplitude 2
    ASSERT_EQ(vq42xx_volts_to_codes(ends, 2, 2.0, 2.0, codes.data(), nullptr), 0);
    EXPECT_EQ(codes.front(), -VQ42XX_FULL_SCALE);
    EXPECT_EQ(codes.back(), VQ42XX_FULL_SCALE);
    EXPECT_EQ(codes[1], -8190);  // a step of 16382 / 16383 codes from the first
    std::vector<double> volts(kPoints);
    // The lowest sample lies one code below -VQ42XX_FULL_SCALE, so it is a valid code whose
    // voltage falls just under the low end of the scale: 2 - 8192 / 8191 is about 0.99988, not
    // 1.0.
    std::vector<int> lowest(kPoints, VQ42XX_SAMPLE_MIN);
    ASSERT_EQ(vq42xx_codes_to_volts(lowest.data(), 2.0, 2.0, volts.data()), 0);
    EXPECT_DOUBLE_EQ(volts[0], 2.0 - 8192.0 / 8191.0);
}

// A straight line resamples to itself from any number of points, so every
// count gives the codes of the line; a sine of many points gives the codes of
// the sine at the resampled times.
TEST(Volts, AnyNumberOfPointsIsResampledLinearly) {
    std::vector<int> line(kPoints);
    for (std::size_t k = 0; k < kPoints; ++k) {
        // Point k of the expected line, running from -8191 at k = 0 to 8191 at the last k and
        // rounded to the nearest code.
        line[k] = static_cast<int>(std::lround(-8191.0 + 16382.0 * static_cast<double>(k) / (kPoints - 1)));
    }
    // Two points are stretched, kPoints map one to one, and 100000 are thinned out.
    for (const std::size_t count : {std::size_t{2}, kPoints, std::size_t{100000}}) {
        SCOPED_TRACE(count);
        std::vector<double> volts(count);
        for (std::size_t i = 0; i < count; ++i) volts[i] = -1.0 + 2.0 * static_cast<double>(i) / (count - 1);
        std::vector<int> codes(kPoints);
        ASSERT_EQ(vq42xx_volts_to_codes(volts.data(), count, 2.0, 0.0, codes.data(), nullptr), 0);
        int worst = 0;
        for (std::size_t k = 0; k < kPoints; ++k) worst = std::max(worst, std::abs(codes[k] - line[k]));
        // With kPoints given, each output falls on an input point and must match exactly. With
        // other counts, interpolation error can tip a value near a half to the neighbouring code,
        // so a difference of one is allowed.
        EXPECT_LE(worst, count == kPoints ? 0 : 1);
    }
    // Both sines cover the same three periods, so point k of the resampled one lies at the same
    // time as point k of the directly sampled one.
    const std::vector<double> many = Sine(100000, 2.0, 0.0), wanted = Sine(kPoints, 2.0, 0.0);
    std::vector<int> codes(kPoints), wanted_codes(kPoints);
    ASSERT_EQ(vq42xx_volts_to_codes(many.data(), many.size(), 2.0, 0.0, codes.data(), nullptr), 0);
    ASSERT_EQ(vq42xx_volts_to_codes(wanted.data(), kPoints, 2.0, 0.0, wanted_codes.data(), nullptr), 0);
    for (std::size_t k = 0; k < kPoints; ++k) ASSERT_LE(std::abs(codes[k] - wanted_codes[k]), 1) << k;
}

TEST(Volts, NaNDerivesTheScaleFromTheExtremes) {
    const std::vector<double> volts = {1.0, 3.0, 2.0, 1.5};
    // The extremes of the samples are 1 and 3. With both values open, the offset is their middle
    // and the amplitude their distance. With the offset held at 0, the extreme 3 is the farther
    // one, so the amplitude is 2 * 3 = 6. With only the offset open, it is again the middle, 2.
    const struct {
        double amplitude, offset, want_amplitude, want_offset;
    } cases[] = {
        {kNaN, kNaN, 2.0, 2.0},  // the extremes become -8191 and 8191
        {kNaN, 0.0, 6.0, 0.0},   // the farther extreme reaches the scale
        {8.0, kNaN, 8.0, 2.0},
        {5.0, 1.0, 5.0, 1.0},  // given ones are kept
    };
    for (const auto &c : cases) {
        // The function writes its results through these pointers, so each case works on copies of
        // its inputs.
        double amplitude = c.amplitude, offset = c.offset;
        ASSERT_EQ(vq42xx_volts_scale(volts.data(), volts.size(), &amplitude, &offset), 0);
        EXPECT_DOUBLE_EQ(amplitude, c.want_amplitude);
        EXPECT_DOUBLE_EQ(offset, c.want_offset);
    }
    std::vector<int> codes(kPoints);
    // The first sample is the minimum and gives the first code. The maximum is the second of four
    // samples and falls exactly on output 16383 / 3 = 5461, so the peak is hit and not
    // interpolated past.
    ASSERT_EQ(vq42xx_volts_to_codes(volts.data(), volts.size(), kNaN, kNaN, codes.data(), nullptr), 0);
    EXPECT_EQ(codes.front(), -VQ42XX_FULL_SCALE);
    EXPECT_EQ(*std::max_element(codes.begin(), codes.end()), VQ42XX_FULL_SCALE);

    // Equal extremes would derive an amplitude of 0, which the conversion refuses. A flat waveform
    // gets 0.004 around its own level instead, and so becomes code 0.
    const double flat[] = {0.25, 0.25};
    double amplitude = kNaN, offset = kNaN;
    ASSERT_EQ(vq42xx_volts_scale(flat, 2, &amplitude, &offset), 0);
    EXPECT_EQ(amplitude, 0.004);
    EXPECT_EQ(offset, 0.25);
    ASSERT_EQ(vq42xx_volts_to_codes(flat, 2, kNaN, kNaN, codes.data(), nullptr), 0);
    EXPECT_EQ(codes[0], 0);
}

TEST(Volts, ValuesOutsideTheScaleAndBadArgumentsAreRefusedWithNothingWritten) {
    // With amplitude 1 and offset 0 the scale runs from -0.5 to 0.5. The 0.5 at index 1 is on the
    // end and passes; 1.0 at index 2 is the first outside, ahead of -1.0 at index 3.
    std::vector<double> volts = {0.0, 0.5, 1.0, -1.0};
    std::vector<int> codes(kPoints, 7);
    size_t first_bad = 0;
    EXPECT_EQ(vq42xx_volts_to_codes(volts.data(), volts.size(), 1.0, 0.0, codes.data(), &first_bad), -1);
    EXPECT_EQ(first_bad, 2u);
    volts[1] = kNaN;
    EXPECT_EQ(vq42xx_volts_to_codes(volts.data(), volts.size(), kNaN, kNaN, codes.data(), &first_bad), -1);
    EXPECT_EQ(first_bad, 1u);
    // The sevens filled in at the start are still there after two refused conversions, so neither
    // wrote a part of its result.
    EXPECT_EQ(codes, std::vector<int>(kPoints, 7));

    const double ok[] = {0.0, 1.0};
    double amplitude = kNaN, offset = kNaN;
    // For arguments, the negative result is the position of the refused one. A null first_bad is
    // accepted, since the caller may not want the index.
    EXPECT_EQ(vq42xx_volts_to_codes(nullptr, 2, 1.0, 0.5, codes.data(), nullptr), -1);
    EXPECT_EQ(vq42xx_volts_to_codes(ok, 1, 1.0, 0.5, codes.data(), nullptr), -2);
    EXPECT_EQ(vq42xx_volts_to_codes(ok, VQ42XX_VOLTS_POINTS_MAX + size_t{1}, 1.0, 0.5, codes.data(), nullptr), -2);
    for (const double bad : {0.0, -1.0, std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(vq42xx_volts_to_codes(ok, 2, bad, 0.5, codes.data(), nullptr), -3) << bad;
        // The output is null as well, yet the result is -2 and not -4: the amplitude is checked
        // before the output pointer.
        EXPECT_EQ(vq42xx_codes_to_volts(codes.data(), bad, 0.5, nullptr), -2) << bad;
    }
    EXPECT_EQ(vq42xx_volts_to_codes(ok, 2, 1.0, -std::numeric_limits<double>::infinity(), codes.data(), nullptr), -4);
    EXPECT_EQ(vq42xx_volts_to_codes(ok, 2, 1.0, 0.5, nullptr, nullptr), -5);
    EXPECT_EQ(vq42xx_volts_scale(nullptr, 2, &amplitude, &offset), -1);
    EXPECT_EQ(vq42xx_volts_scale(volts.data(), volts.size(), &amplitude, &offset), -1);  // holds a NaN
    EXPECT_EQ(vq42xx_volts_scale(ok, 0, &amplitude, &offset), -2);
    EXPECT_EQ(vq42xx_volts_scale(ok, 2, nullptr, &offset), -3);
    EXPECT_EQ(vq42xx_volts_scale(ok, 2, &amplitude, nullptr), -4);

    std::vector<int> samples(kPoints, 0);
    std::vector<double> out(kPoints, 9.0);
    // The bad sample has five valid ones before it, so an untouched output shows that all samples
    // are checked before the first voltage is written.
    samples[5] = VQ42XX_SAMPLE_MAX + 1;
    EXPECT_EQ(vq42xx_codes_to_volts(samples.data(), 1.0, 0.0, out.data()), -1);
    EXPECT_EQ(out, std::vector<double>(kPoints, 9.0));
    EXPECT_EQ(vq42xx_codes_to_volts(nullptr, 1.0, 0.0, out.data()), -1);
    // Here a NaN offset is refused rather than derived: codes alone hold no voltages to derive it
    // from.
    EXPECT_EQ(vq42xx_codes_to_volts(codes.data(), 1.0, kNaN, out.data()), -3);
    EXPECT_EQ(vq42xx_codes_to_volts(codes.data(), 1.0, 0.0, nullptr), -4);
}

}  // namespace
