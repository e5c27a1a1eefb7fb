// The ranges the program accepts for every value it sends, in one table, and
// the messages that refuse a value outside them. The ranges are the
// instrument's; where the driver checks a value its range is the same.
#pragma once

#include <string>

#include "front/outcome.h"

namespace vq::front {

// The connected model, for the ranges that end at its frequency ceiling.
struct Model {
    std::string name;      // "VQ4220"
    double max_frequency;  // hertz
};

struct Limit {
    const char *what;  // "the frequency", as the message names it
    const char *unit;  // "Hz"; "" for a count or a number
    double low, high;
    bool up_to_model = false;  // the high end is the model's frequency ceiling, not `high`
};

namespace limits {
inline constexpr Limit kChannel = {"the channel", "", 1, 2};
inline constexpr Limit kFrequency = {"the frequency", "Hz", 1e-6, 0, true};
inline constexpr Limit kAmplitude = {"the amplitude", "V", 0.004, 20};
inline constexpr Limit kNoiseDeviation = {"the standard deviation of noise", "V", 0.0005, 20};
inline constexpr Limit kOffset = {"the offset", "V", -10, 10};
inline constexpr Limit kNoiseMean = {"the mean of noise", "V", -10, 10};
inline constexpr Limit kPhase = {"the phase", "deg", 0, 360};
inline constexpr Limit kDuty = {"the duty cycle", "%", 20, 80};
inline constexpr Limit kSymmetry = {"the symmetry", "%", 20, 80};
inline constexpr Limit kDelay = {"the pulse delay", "s", 0, 1e6};
inline constexpr Limit kDepth = {"the modulation depth", "%", 0, 120};
inline constexpr Limit kModulatingFrequency = {"the modulating frequency", "Hz", 0.002, 1e5};
inline constexpr Limit kKeyingFrequency = {"the keying frequency", "Hz", 0.002, 1e5};
inline constexpr Limit kFrequencyDeviation = {"the frequency deviation", "Hz", 0, 0, true};
inline constexpr Limit kPhaseDeviation = {"the phase deviation", "deg", 0, 360};
inline constexpr Limit kHopFrequency = {"the hop frequency", "Hz", 1e-6, 0, true};
inline constexpr Limit kSweepFrequency = {"the sweep frequency", "Hz", 1e-6, 0, true};
inline constexpr Limit kSweepTime = {"the sweep time", "s", 0.001, 500};
inline constexpr Limit kStartPhase = {"the start phase", "deg", 0, 360};
inline constexpr Limit kBurstPeriod = {"the burst period", "s", 1e-6, 1000};
inline constexpr Limit kCycles = {"the number of cycles", "", 1, 50000};
inline constexpr Limit kStore = {"the user store", "", 1, 10};
inline constexpr Limit kWaveformIndex = {"the waveform index", "", 2, 59};
inline constexpr Limit kStoreAmplitude = {"the store's amplitude", "V", 0.004, 20};
inline constexpr Limit kStoreOffset = {"the store's offset", "V", -10, 10};
}  // namespace limits

// "from 1 uHz to 50 MHz, the VQ4220's maximum", "1 or 2", "from 1 to 50000";
// with no model known the ceiling is named as "the model's maximum".
std::string DescribeLimit(const Limit &limit, const Model *model);

// Throws the Refusal "<given> refused: <what> must be <range>" when `value` is
// outside `limit`. With no model known a range that ends at the model's
// ceiling is checked at its low end only.
void CheckLimit(const Given &given, double value, const Limit &limit, const Model *model);

}  // namespace vq::front
