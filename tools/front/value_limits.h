// The ranges the program checks before anything is sent. The instrument's
// are the session API's (vq42xx_check): the same ranges, by model and wave,
// and the same refusal texts as its operations give. A few are the
// program's own: the channel as people count it, the waveform index, and
// the panel's shapes.
#pragma once

#include <string>

#include "front/outcome.h"
#include "vq42xx.h"

namespace vq::front {

// The connected model, for the ranges that end at its frequency ceiling.
struct Model {
    std::string name;      // "VQ4220"
    double max_frequency;  // hertz
};

// An own range ("the channel", "", 1, 2), or with `quantity` a quantity of
// the session API's checks (vq42xx_quantity), whose range it gives.
struct Limit {
    const char *what;  // "the channel", as the message names it
    const char *unit;  // "Hz"; "" for a count or a number
    double low, high;
    int quantity = -1;
};

// The range of `quantity` as the session API checks it.
constexpr Limit Checked(int quantity) { return {"", "", 0, 0, quantity}; }

namespace limits {
inline constexpr Limit kChannel = {"the channel", "", 1, 2};
inline constexpr Limit kWaveformIndex = {"the waveform index", "", VQ42XX_WAVEFORM_INDEX_MIN,
                                         VQ42XX_WAVEFORM_INDEX_MAX};
inline constexpr Limit kFrequency = Checked(VQ42XX_FREQUENCY);
inline constexpr Limit kAmplitude = Checked(VQ42XX_AMPLITUDE);
inline constexpr Limit kNoiseDeviation = Checked(VQ42XX_STDEV);
inline constexpr Limit kOffset = Checked(VQ42XX_OFFSET);
inline constexpr Limit kNoiseMean = Checked(VQ42XX_MEAN);
inline constexpr Limit kPhase = Checked(VQ42XX_PHASE);
inline constexpr Limit kDuty = Checked(VQ42XX_DUTY);
inline constexpr Limit kSymmetry = Checked(VQ42XX_SYMMETRY);
inline constexpr Limit kDelay = Checked(VQ42XX_DELAY);
inline constexpr Limit kDepth = Checked(VQ42XX_MODULATION_DEPTH);
inline constexpr Limit kModulatingFrequency = Checked(VQ42XX_MODULATION_FREQUENCY);
inline constexpr Limit kFrequencyDeviation = Checked(VQ42XX_FM_DEVIATION);
inline constexpr Limit kPhaseDeviation = Checked(VQ42XX_PM_DEVIATION);
inline constexpr Limit kHopFrequency = Checked(VQ42XX_HOP_FREQUENCY);
inline constexpr Limit kSweepStart = Checked(VQ42XX_SWEEP_START);
inline constexpr Limit kSweepStop = Checked(VQ42XX_SWEEP_STOP);
inline constexpr Limit kSweepTime = Checked(VQ42XX_SWEEP_TIME);
inline constexpr Limit kStartPhase = Checked(VQ42XX_BURST_PHASE);
inline constexpr Limit kBurstPeriod = Checked(VQ42XX_BURST_PERIOD);
inline constexpr Limit kCycles = Checked(VQ42XX_BURST_CYCLES);
inline constexpr Limit kStore = Checked(VQ42XX_STORE);
// A store's header holds the amplitude and offset of a wave.
inline constexpr Limit kStoreAmplitude = Checked(VQ42XX_AMPLITUDE);
inline constexpr Limit kStoreOffset = Checked(VQ42XX_OFFSET);
}  // namespace limits

// An own range: "1 or 2", "from 2 to 59".
std::string DescribeLimit(const Limit &limit);

// The default the program sends for `quantity` when it is not given, as
// text ("100", "10000"), from the session API's range.
std::string DefaultOf(int quantity);

// Refuses `value` when outside `limit`: for an own range with the Refusal
// "<given> refused: <what> must be <range>", for a quantity with the
// session API's refusal text and argument code, checked on `model` and
// `wave` (-1: any). Without a model a value whose range ends at the model's
// ceiling waits for the model (CheckModel), whose maximum the refusal names.
void CheckLimit(const Given &given, double value, const Limit &limit, const Model *model, int wave = -1);

}  // namespace vq::front
