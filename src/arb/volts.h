// Volts and the sample codes of a user store: one scaling for every front
// end, and the linear resampling of any number of points to the store's.
#pragma once

#include <cstddef>
#include <span>

#include "core/ranges.h"
#include "vq4210-4220-codes.h"

namespace vq::arb {

// The code that stands for offset + amplitude / 2; -kFullScale stands for
// offset - amplitude / 2.
inline constexpr int kFullScale = VQ42XX_FULL_SCALE;
inline constexpr int kMinCode = VQ42XX_SAMPLE_MIN, kMaxCode = VQ42XX_SAMPLE_MAX;
// The amplitude a scale derived from a flat waveform gets: the store's lowest.
inline constexpr double kMinDerivedAmplitude = core::kMinAmplitude;

struct VoltScale {
    double amplitude;  // peak to peak, > 0
    double offset;
};

// The scale with the NaN ones of `amplitude` and `offset` derived from the
// extremes of `volts` (finite, at least one): the offset their middle, the
// amplitude what reaches the farther of them, at least kMinDerivedAmplitude.
VoltScale DeriveScale(std::span<const double> volts, double amplitude, double offset);

// The index of the first value that is not finite, else volts.size().
std::size_t FirstNotFinite(std::span<const double> volts);

// The index of the first value outside offset +- amplitude / 2 (allowing for
// rounding, a billionth of the half amplitude), else volts.size().
std::size_t FirstOutside(std::span<const double> volts, const VoltScale &scale);

// The nearest code of a value within the scale.
int CodeOf(double volts, const VoltScale &scale);
double VoltsOf(int code, const VoltScale &scale);

// `volts`, at least two values within `scale`, resampled linearly at
// codes.size() equally spaced points from the first to the last and scaled
// to codes. As many points as codes are taken point for point.
void ToCodes(std::span<const double> volts, const VoltScale &scale, std::span<int> codes);

}  // namespace vq::arb
