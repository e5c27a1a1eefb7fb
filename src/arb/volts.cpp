/*
 * Converts between volts and sample codes under one linear scale. The checks come first: values
 * must be finite before a scale is derived from them, and within that scale before they are
 * resampled. ToCodes repeats neither check; it interpolates between neighbouring values and passes
 * each result to CodeOf.
 */
#include "arb/volts.h"

#include <algorithm>
#include <cmath>

namespace vq::arb {
namespace {

constexpr double kRoundingAllowance = 1e-9;

}  // namespace

VoltScale DeriveScale(std::span<const double> volts, double amplitude, double offset) {
    const auto [low, high] = std::minmax_element(volts.begin(), volts.end());
    // The offset is settled first because the amplitude is measured from it: volts from 0 to 3
    // with offset 1 give 2 * max(2, 1) = 4.
    if (std::isnan(offset)) offset = (*low + *high) / 2.0;
    if (std::isnan(amplitude)) {
        amplitude = std::max(2.0 * std::max(*high - offset, offset - *low), kMinDerivedAmplitude);
    }
    return {amplitude, offset};
}

std::size_t FirstNotFinite(std::span<const double> volts) {
    return static_cast<std::size_t>(
        std::find_if(volts.begin(), volts.end(), [](double value) { return !std::isfinite(value); }) - volts.begin());
}

std::size_t FirstOutside(std::span<const double> volts, const VoltScale &scale) {
    // Without the allowance, an extreme that the scale was derived from could fall outside by a
    // rounding error.
    const double reach = scale.amplitude / 2.0 * (1.0 + kRoundingAllowance);
    return static_cast<std::size_t>(
        std::find_if(volts.begin(), volts.end(),
                     [&](double value) { return !(std::fabs(value - scale.offset) <= reach); }) -
        volts.begin());
}

int CodeOf(double volts, const VoltScale &scale) {
    const double code = std::round((volts - scale.offset) / (scale.amplitude / 2.0) * kFullScale);
    // Clamped while still a double, since converting one that an int cannot hold is undefined.
    return static_cast<int>(std::clamp(code, -static_cast<double>(kFullScale), static_cast<double>(kFullScale)));
}

double VoltsOf(int code, const VoltScale &scale) {
    return scale.offset + static_cast<double>(code) / kFullScale * scale.amplitude / 2.0;
}

void ToCodes(std::span<const double> volts, const VoltScale &scale, std::span<int> codes) {
    // Fewer than two values would make `last - 1` below wrap around.
    const std::size_t last = volts.size() - 1;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        // Exact for as many points as codes: k * (n - 1) / (n - 1) is k.
        const double at = static_cast<double>(k) * static_cast<double>(last) / static_cast<double>(codes.size() - 1);
        // At the last code `at` equals `last`, and `below + 1` would run past the end. Three
        // values and 16384 codes give at = 2 there, so below = 1 and weight = 1, which is exactly
        // volts[2].
        const std::size_t below = std::min(static_cast<std::size_t>(at), last - 1);
        const double weight = at - static_cast<double>(below);
        const double value = volts[below] + (volts[below + 1] - volts[below]) * weight;
        codes[k] = CodeOf(value, scale);
    }
}

}  // namespace vq::arb
