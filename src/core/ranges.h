// The instrument's ranges of every quantity the driver checks, by model and
// by wave, with the vocabulary key, unit and description people see, and the
// default the program uses for a setting not given. One table: the 19
// functions' own checks take their bounds from it too.
#pragma once

#include <span>

namespace vq::core {

// A model and its frequency ceiling.
struct Model {
    const char *name;
    double max_frequency;  // hertz
};

inline constexpr Model kVQ4210 = {"VQ4210", 25e6}, kVQ4220 = {"VQ4220", 50e6};
// The model whose every range is the widest.
inline constexpr const Model &kWidestModel = kVQ4220;

// The model of `name` (as the identity's model, any letter case); the widest
// for null; null for a name of neither model.
const Model *ModelNamed(const char *name);

// The model whose ceiling `max_frequency` is; the widest when it is neither's.
const Model &ModelOfCeiling(double max_frequency);

// One quantity: its bounds (inclusive), where they are the same for every
// model and wave, and what people read of it.
struct Quantity {
    const char *key;          // the vocabulary key: "frequency", "depth", "cycles"
    const char *unit;         // "Hz", "Vpp", "V", "deg", "%", "s"; "" for a count
    const char *description;  // "the sweep time"
    double min, max;
    double default_value;
    bool up_to_model;  // the high end is the model's ceiling, not `max`
    bool whole;        // a count: whole numbers only
    int setter_code;   // the argument code of its own setter in the session API
    unsigned waves;    // bit 1 << wave for each wave that has it; 0: not a wave's setting
};

// The bounds of the basic waveform that the 19 functions check as well.
inline constexpr double kMinFrequency = 1e-6;
inline constexpr double kMinAmplitude = 0.004, kMinStdev = 0.0005, kMaxAmplitude = 20.0;
inline constexpr double kMaxOffset = 10.0;
inline constexpr double kMaxPhase = 360.0;
inline constexpr double kMinDuty = 20.0, kMaxDuty = 80.0;
inline constexpr double kMaxDelay = 1e6;

// The quantity `quantity` (a vq42xx_quantity value); null when unknown.
const Quantity *QuantityOf(int quantity);

// The high end of `quantity` on `model`.
double MaxOf(const Quantity &quantity, const Model &model);

// Whether `wave` (a vq4210_WaveType code) has the setting `quantity`; every
// wave has the quantities that are no wave's settings.
bool WaveHas(const Quantity &quantity, int wave);

// The settings `wave` has, bit 1 << q for each quantity q from
// VQ42XX_FREQUENCY to VQ42XX_MEAN (the VQ42XX_HAS_ bits); 0 for an unknown wave.
unsigned SettingsOf(int wave);

// Whether `value` lies in the range of `quantity` on `model` (NaN never does).
bool InRange(const Quantity &quantity, const Model &model, double value);

// "frequency 60 MHz refused: from 1 uHz to 50 MHz, the VQ4220's maximum",
// cut to fit `target` with its zero.
void DescribeRefusal(std::span<char> target, const Quantity &quantity, const Model &model, double value);

// `value` in `unit` with an SI prefix where the unit takes one: "60 MHz",
// "1 uHz", "500 %", "NaN Hz"; six significant digits at most.
void FormatQuantity(std::span<char> target, double value, const char *unit);

}  // namespace vq::core
