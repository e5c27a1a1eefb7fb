/*
 * Holds the bounds, units and defaults in one constant table and answers from it whether a value
 * fits, which settings a wave has and how a refusal reads. QuantityOf gives a row, ModelNamed or
 * ModelOfCeiling a model, and InRange and DescribeRefusal take both. These two get the high end
 * from MaxOf, so that a check and its message agree. DescribeRefusal builds its text from three
 * FormatQuantity calls, and the text goes into the caller's buffer.
 */
#include "core/ranges.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/text.h"
#include "vq42xx.h"

namespace vq::core {
namespace {

// One bit per wave code, so a code must lie from 0 to 31: codes 1 and 3 give binary 1010.
constexpr unsigned Waves(std::initializer_list<int> waves) {
    unsigned bits = 0;
    for (const int wave : waves) bits |= 1u << wave;
    return bits;
}

constexpr unsigned kPeriodic =
    Waves({VQ4210_WAVE_SINE, VQ4210_WAVE_SQUARE, VQ4210_WAVE_RAMP, VQ4210_WAVE_PULSE, VQ4210_WAVE_ARB});
// The waves of kPeriodic less the pulse, which the table gives a delay instead of a phase.
constexpr unsigned kPhased = Waves({VQ4210_WAVE_SINE, VQ4210_WAVE_SQUARE, VQ4210_WAVE_RAMP, VQ4210_WAVE_ARB});
constexpr unsigned kOffsetWaves = kPeriodic | Waves({VQ4210_WAVE_DC});
constexpr unsigned kNoise = Waves({VQ4210_WAVE_NOISE});

// Indexed by vq42xx_quantity. The ranges are the instrument's; the defaults
// those of the instrument at power-on.
constexpr std::array<Quantity, VQ42XX_QUANTITY_COUNT> kQuantities = {{
    {"frequency", "Hz", "the frequency", kMinFrequency, 0, 1000, true, false, -2, kPeriodic},
    {"amplitude", "Vpp", "the amplitude", kMinAmplitude, kMaxAmplitude, 4, false, false, -2, kPeriodic},
    {"offset", "V", "the offset", -kMaxOffset, kMaxOffset, 0, false, false, -2, kOffsetWaves},
    {"phase", "deg", "the phase", 0, kMaxPhase, 0, false, false, -2, kPhased},
    {"duty", "%", "the duty cycle", kMinDuty, kMaxDuty, 50, false, false, -3,
     Waves({VQ4210_WAVE_SQUARE, VQ4210_WAVE_PULSE})},
    {"symmetry", "%", "the symmetry", kMinDuty, kMaxDuty, 50, false, false, -3, Waves({VQ4210_WAVE_RAMP})},
    {"delay", "s", "the pulse delay", 0, kMaxDelay, 0, false, false, -2, Waves({VQ4210_WAVE_PULSE})},
    {"stdev", "V", "the standard deviation of noise", kMinStdev, kMaxAmplitude, 0.5, false, false, -2, kNoise},
    {"mean", "V", "the mean of noise", -kMaxOffset, kMaxOffset, 0, false, false, -2, kNoise},
    {"depth", "%", "the modulation depth", 0, 120, 100, false, false, -3, 0},
    {"frequency", "Hz", "the modulating or keying frequency", 0.002, 1e5, 100, false, false, -4, 0},
    {"deviation", "Hz", "the frequency deviation", 0, 0, 100, true, false, -5, 0},
    {"deviation", "deg", "the phase deviation", 0, 360, 100, false, false, -3, 0},
    {"hop_frequency", "Hz", "the hop frequency", kMinFrequency, 0, 1e6, true, false, -5, 0},
    {"start", "Hz", "the sweep start frequency", kMinFrequency, 0, 100, true, false, -2, 0},
    {"stop", "Hz", "the sweep stop frequency", kMinFrequency, 0, 1e4, true, false, -3, 0},
    {"time", "s", "the sweep time", 0.001, 500, 1, false, false, -4, 0},
    {"phase", "deg", "the start phase", 0, 360, 0, false, false, -3, 0},
    {"period", "s", "the burst period", 1e-6, 1000, 0.01, false, false, -5, 0},
    {"cycles", "", "the number of cycles", 1, 50000, 1, false, true, -7, 0},
    {"store", "", "the user store", VQ4210_STORE_FIRST, VQ4210_STORE_LAST, 1, false, true, -1, 0},
}};

// Counts, percent and degrees are shown unscaled, so half a percent stays "0.5 %" and does not
// become "500 m%".
constexpr bool TakesPrefix(const char *unit) {
    return *unit != '\0' && std::string_view(unit) != "%" && std::string_view(unit) != "deg";
}

struct Prefix {
    int exponent;
    const char *symbol;
};
// The exponents cover, in steps of three, the span that FormatQuantity clamps to, so its search
// finds an entry; a wider clamp needs more rows here.
constexpr std::array<Prefix, 8> kPrefixes = {
    {{-12, "p"}, {-9, "n"}, {-6, "u"}, {-3, "m"}, {0, ""}, {3, "k"}, {6, "M"}, {9, "G"}}};

// A whole number in full ("50000"), else six significant digits with
// trailing zeros dropped ("0.002", "1.5e+20").
void Digits(std::span<char> target, double value) {
    // One byte is held back for the terminator, which to_chars does not write, so `target` must
    // not be empty.
    char *const end = target.data() + target.size() - 1;
    // Negative zero compares equal to 0.0 and is replaced here, so it prints as "0" and not "-0".
    const double shown = value == 0.0 ? 0.0 : value;
    const auto written = std::floor(shown) == shown && std::fabs(shown) < 1e15
                             ? std::to_chars(target.data(), end, shown, std::chars_format::fixed)
                             : std::to_chars(target.data(), end, shown, std::chars_format::general, 6);
    *written.ptr = '\0';
}

// The largest prefix exponent `unit` is written with: seconds read best
// without kilo and mega.
int MaxExponent(const char *unit) { return std::string_view(unit) == "s" ? 0 : 9; }

}  // namespace

const Model *ModelNamed(const char *name) {
    if (name == nullptr) return &kWidestModel;
    for (const Model *model : {&kVQ4210, &kVQ4220}) {
        if (text::EqualsNoCase(name, model->name)) return model;
    }
    return nullptr;
}

const Model &ModelOfCeiling(double max_frequency) {
    // An exact comparison: any number other than 25e6, 0 and NaN included, gives the widest model.
    return max_frequency == kVQ4210.max_frequency ? kVQ4210 : kWidestModel;
}

const Quantity *QuantityOf(int quantity) {
    return quantity >= 0 && quantity < VQ42XX_QUANTITY_COUNT ? &kQuantities[static_cast<std::size_t>(quantity)]
                                                             : nullptr;
}

double MaxOf(const Quantity &quantity, const Model &model) {
    // The table holds 0 as `max` in the rows that run up to the model, so `max` must not be read
    // without this choice.
    return quantity.up_to_model ? model.max_frequency : quantity.max;
}

bool WaveHas(const Quantity &quantity, int wave) {
    // The wave is bounded before the shift, because shifting by a negative count or by 32 and more
    // is undefined.
    return quantity.waves == 0 || (wave >= 0 && wave < 32 && (quantity.waves >> wave & 1u) != 0);
}

unsigned SettingsOf(int wave) {
    // The loop below uses a quantity's code as its bit position, so the VQ42XX_HAS_ bits must sit
    // at the same positions; renumbering one side alone stops the build here.
    static_assert(VQ42XX_HAS_FREQUENCY == 1 << VQ42XX_FREQUENCY && VQ42XX_HAS_AMPLITUDE == 1 << VQ42XX_AMPLITUDE &&
                  VQ42XX_HAS_OFFSET == 1 << VQ42XX_OFFSET && VQ42XX_HAS_PHASE == 1 << VQ42XX_PHASE &&
                  VQ42XX_HAS_DUTY == 1 << VQ42XX_DUTY && VQ42XX_HAS_SYMMETRY == 1 << VQ42XX_SYMMETRY &&
                  VQ42XX_HAS_DELAY == 1 << VQ42XX_DELAY && VQ42XX_HAS_STDEV == 1 << VQ42XX_STDEV &&
                  VQ42XX_HAS_MEAN == 1 << VQ42XX_MEAN);
    if (wave < VQ4210_WAVE_SINE || wave > VQ4210_WAVE_DC) return 0;
    unsigned settings = 0;
    for (int quantity = VQ42XX_FREQUENCY; quantity <= VQ42XX_MEAN; ++quantity) {
        // The DC wave, for example, is in the mask of the offset row alone, so its result is just
        // the offset bit.
        if (WaveHas(kQuantities[static_cast<std::size_t>(quantity)], wave)) settings |= 1u << quantity;
    }
    return settings;
}

bool InRange(const Quantity &quantity, const Model &model, double value) {
    // The negated comparison also fails a NaN, which is unordered.
    if (!(quantity.min <= value) || value > MaxOf(quantity, model)) return false;
    // A count must also have no fraction: 2.5 cycles lies between 1 and 50000 but fails here.
    return !quantity.whole || std::floor(value) == value;
}

// A non-finite value becomes a word, and zero, which has no logarithm, or a unit without prefixes
// gets plain digits; both go on to the last line. Other values are scaled and return from inside
// the prefix search.
void FormatQuantity(std::span<char> target, double value, const char *unit) {
    char digits[32];
    if (!std::isfinite(value)) {
        std::snprintf(digits, sizeof digits, "%s", std::isnan(value) ? "NaN" : value > 0 ? "inf" : "-inf");
    } else if (!TakesPrefix(unit) || value == 0.0) {
        Digits(digits, value);
    } else {
        // Rounds the power of ten down to a multiple of three: 60e6 has a log10 of about 7.78, a
        // third of it floors to 2, and the exponent is 6. For 0.002 the third is about -0.9, which
        // floors to -1 and gives -3.
        int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)) / 3.0)) * 3;
        // Beyond the prefixes the nearest one stays: 1e-15 s reads "0.001 ps", and 50000 s keeps
        // exponent 0 and reads "50000 s".
        exponent = std::max(-12, std::min(exponent, MaxExponent(unit)));
        Digits(digits, value / std::pow(10.0, exponent));
        // Rounding to six digits can carry into the next group: 999.9999 -> 1000.
        if (std::fabs(std::strtod(digits, nullptr)) >= 1000.0 && exponent < MaxExponent(unit)) {
            // With 999999.9 Hz the first pass gives "1000" at exponent 3; dividing the original
            // value by 1e6 then gives "1", shown as "1 MHz".
            exponent += 3;
            Digits(digits, value / std::pow(10.0, exponent));
        }
        for (const Prefix &prefix : kPrefixes) {
            if (prefix.exponent == exponent) {
                std::snprintf(target.data(), target.size(), "%s %s%s", digits, prefix.symbol, unit);
                return;
            }
        }
    }
    // Without a unit the blank is dropped too, and the spare argument is ignored.
    std::snprintf(target.data(), target.size(), *unit == '\0' ? "%s" : "%s %s", digits, unit);
}

void DescribeRefusal(std::span<char> target, const Quantity &quantity, const Model &model, double value) {
    char shown[48], low[48], high[48];
    FormatQuantity(shown, value, quantity.unit);
    FormatQuantity(low, quantity.min, quantity.unit);
    FormatQuantity(high, MaxOf(quantity, model), quantity.unit);
    // A count with just two possible values is worded as a choice, not as a range.
    if (quantity.whole && quantity.max == quantity.min + 1) {
        std::snprintf(target.data(), target.size(), "%s %s refused: %s or %s", quantity.key, shown, low, high);
        return;
    }
    // Zero cycles, for instance, reads "cycles 0 refused: a whole number from 1 to 50000"; the
    // last three pieces are empty unless the model sets the high end.
    std::snprintf(target.data(), target.size(), "%s %s refused: %sfrom %s to %s%s%s%s", quantity.key, shown,
                  quantity.whole ? "a whole number " : "", low, high, quantity.up_to_model ? ", the " : "",
                  quantity.up_to_model ? model.name : "", quantity.up_to_model ? "'s maximum" : "");
}

}  // namespace vq::core
