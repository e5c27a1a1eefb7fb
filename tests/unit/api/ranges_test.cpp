// The ranges of the quantities by model and wave, and the check without a
// session with its refusal text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "vq42xx.h"

namespace {

// Holds vq42xx_range and vq42xx_check to tables of limits, defaults and refusal texts, with no
// session open. The range lookup fills a struct and returns 0, or tells by -1, -2, -3 or -4
// whether the model, the quantity, the wave or the result pointer was wrong. The check applies the
// same ranges to a value and writes its reason into the caller's buffer. A lookup that fails
// inside the check comes back as one status, VQ42XX_ERROR_INV_PARAMETER, so there only the text
// tells the causes apart.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One lookup and what it must give. A null model gets the VQ4220's limits, and wave -1 asks for
// the quantity without naming a wave. The key alone does not identify a quantity: "frequency" and
// "deviation" each serve two, which the description tells apart.
struct RangeCase {
    const char *model;
    int quantity, wave;
    double min, max, default_value;
    const char *key, *unit, *description;
};

TEST(Ranges, ByModelAndWave) {
    // The model matters only for limits tied to the highest frequency: 25 MHz for the VQ4210 and
    // 50 MHz for the VQ4220, which the sweep limits, the hop frequency and the FM deviation follow
    // too. The lower-case "vq4210" shows that the model's letter case is ignored.
    const RangeCase cases[] = {
        {"VQ4220", VQ42XX_FREQUENCY, VQ4210_WAVE_SINE, 1e-6, 50e6, 1000, "frequency", "Hz", "the frequency"},
        {"VQ4210", VQ42XX_FREQUENCY, VQ4210_WAVE_PULSE, 1e-6, 25e6, 1000, "frequency", "Hz", "the frequency"},
        {"vq4210", VQ42XX_FREQUENCY, -1, 1e-6, 25e6, 1000, "frequency", "Hz", "the frequency"},
        {nullptr, VQ42XX_FREQUENCY, -1, 1e-6, 50e6, 1000, "frequency", "Hz", "the frequency"},
        {"VQ4210", VQ42XX_AMPLITUDE, VQ4210_WAVE_ARB, 0.004, 20, 4, "amplitude", "Vpp", "the amplitude"},
        {"VQ4210", VQ42XX_OFFSET, VQ4210_WAVE_DC, -10, 10, 0, "offset", "V", "the offset"},
        {"VQ4220", VQ42XX_DUTY, VQ4210_WAVE_SQUARE, 20, 80, 50, "duty", "%", "the duty cycle"},
        {"VQ4220", VQ42XX_DUTY, VQ4210_WAVE_PULSE, 20, 80, 50, "duty", "%", "the duty cycle"},
        {"VQ4220", VQ42XX_SYMMETRY, VQ4210_WAVE_RAMP, 20, 80, 50, "symmetry", "%", "the symmetry"},
        {"VQ4220", VQ42XX_DELAY, VQ4210_WAVE_PULSE, 0, 1e6, 0, "delay", "s", "the pulse delay"},
        {"VQ4220", VQ42XX_STDEV, VQ4210_WAVE_NOISE, 0.0005, 20, 0.5, "stdev", "V", "the standard deviation of noise"},
        {"VQ4220", VQ42XX_MEAN, VQ4210_WAVE_NOISE, -10, 10, 0, "mean", "V", "the mean of noise"},
        {"VQ4210", VQ42XX_MODULATION_DEPTH, -1, 0, 120, 100, "depth", "%", "the modulation depth"},
        {"VQ4210", VQ42XX_MODULATION_FREQUENCY, -1, 0.002, 1e5, 100, "frequency", "Hz",
         "the modulating or keying frequency"},
        {"VQ4210", VQ42XX_FM_DEVIATION, -1, 0, 25e6, 100, "deviation", "Hz", "the frequency deviation"},
        {"VQ4220", VQ42XX_PM_DEVIATION, -1, 0, 360, 100, "deviation", "deg", "the phase deviation"},
        {"VQ4210", VQ42XX_HOP_FREQUENCY, -1, 1e-6, 25e6, 1e6, "hop_frequency", "Hz", "the hop frequency"},
        {"VQ4210", VQ42XX_SWEEP_START, -1, 1e-6, 25e6, 100, "start", "Hz", "the sweep start frequency"},
        {"VQ4220", VQ42XX_SWEEP_STOP, VQ4210_WAVE_SINE, 1e-6, 50e6, 1e4, "stop", "Hz", "the sweep stop frequency"},
        {"VQ4220", VQ42XX_SWEEP_TIME, -1, 0.001, 500, 1, "time", "s", "the sweep time"},
        {"VQ4220", VQ42XX_BURST_PHASE, -1, 0, 360, 0, "phase", "deg", "the start phase"},
        {"VQ4220", VQ42XX_BURST_PERIOD, -1, 1e-6, 1000, 0.01, "period", "s", "the burst period"},
        {"VQ4220", VQ42XX_BURST_CYCLES, -1, 1, 50000, 1, "cycles", "", "the number of cycles"},
        {"VQ4220", VQ42XX_STORE, -1, 1, 10, 1, "store", "", "the user store"},
    };
    for (const RangeCase &c : cases) {
        // The null model needs a word of its own, since a std::string cannot be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.model ? c.model : "null") + " " + c.key + " wave " + std::to_string(c.wave));
        struct vq42xx_range range {};
        ASSERT_EQ(vq42xx_range(c.model, c.quantity, c.wave, &range), 0);
        // Compared exactly, without a tolerance: a limit that the library computed and got wrong
        // in the last bit would fail.
        EXPECT_EQ(range.min, c.min);
        EXPECT_EQ(range.max, c.max);
        EXPECT_EQ(range.default_value, c.default_value);
        EXPECT_STREQ(range.key, c.key);
        EXPECT_STREQ(range.unit, c.unit);
        EXPECT_STREQ(range.description, c.description);
    }
}

TEST(Ranges, EveryQuantityHasADefaultInItsRangeAndAKeyOfTheVocabulary) {
    // Relies on the quantities being numbered without gaps from 0, so a new one below the count is
    // tested without a change here.
    for (int quantity = 0; quantity < VQ42XX_QUANTITY_COUNT; ++quantity) {
        SCOPED_TRACE(quantity);
        struct vq42xx_range range {};
        ASSERT_EQ(vq42xx_range("VQ4210", quantity, -1, &range), 0);
        EXPECT_LE(range.min, range.default_value);
        EXPECT_LE(range.default_value, range.max);
        EXPECT_NE(range.key[0], '\0');
        // The default must also pass the check itself, which asks more of some quantities than the
        // two limits, such as a whole number of cycles. A null buffer of size 0 is allowed when
        // the caller wants no reason.
        EXPECT_EQ(vq42xx_check("VQ4210", quantity, -1, range.default_value, nullptr, 0), 0);
    }
}

TEST(Ranges, AWaveLacksTheSettingsOfOtherWaves) {
    struct vq42xx_range range {};
    // Each quantity and each wave here is known, only the pair does not exist. The range lookup
    // answers -3, the same as for an unknown wave.
    const struct {
        int quantity, wave;
    } lacking[] = {{VQ42XX_DUTY, VQ4210_WAVE_SINE},       {VQ42XX_DUTY, VQ4210_WAVE_RAMP},
                   {VQ42XX_SYMMETRY, VQ4210_WAVE_SQUARE}, {VQ42XX_DELAY, VQ4210_WAVE_SQUARE},
                   {VQ42XX_FREQUENCY, VQ4210_WAVE_NOISE}, {VQ42XX_FREQUENCY, VQ4210_WAVE_DC},
                   {VQ42XX_AMPLITUDE, VQ4210_WAVE_NOISE}, {VQ42XX_PHASE, VQ4210_WAVE_PULSE},
                   {VQ42XX_STDEV, VQ4210_WAVE_SINE},      {VQ42XX_MEAN, VQ4210_WAVE_DC}};
    for (const auto &c : lacking) {
        SCOPED_TRACE(std::to_string(c.quantity) + " wave " + std::to_string(c.wave));
        EXPECT_EQ(vq42xx_range(nullptr, c.quantity, c.wave, &range), -3);
    }
    char reason[100];
    EXPECT_EQ(vq42xx_check(nullptr, VQ42XX_DUTY, VQ4210_WAVE_SINE, 50, reason, sizeof reason),
              VQ42XX_ERROR_INV_PARAMETER);
    // The text separates this case from an unknown wave, which has the same status but reads "wave
    // 9 is unknown".
    EXPECT_STREQ(reason, "a sine wave has no duty");
}

TEST(Ranges, UnknownModelsQuantitiesAndWavesAreRefused) {
    struct vq42xx_range range {};
    EXPECT_EQ(vq42xx_range("VQ4230", VQ42XX_FREQUENCY, -1, &range), -1);
    // An empty model is an unknown one; only a null pointer stands for no model given.
    EXPECT_EQ(vq42xx_range("", VQ42XX_FREQUENCY, -1, &range), -1);
    EXPECT_EQ(vq42xx_range(nullptr, -1, -1, &range), -2);
    EXPECT_EQ(vq42xx_range(nullptr, VQ42XX_QUANTITY_COUNT, -1, &range), -2);
    // The waves end at VQ4210_WAVE_DC, which is 6, so 7 is the first number past them. Below, -1
    // means no wave, which makes -2 the first one refused.
    EXPECT_EQ(vq42xx_range(nullptr, VQ42XX_FREQUENCY, 7, &range), -3);
    EXPECT_EQ(vq42xx_range(nullptr, VQ42XX_SWEEP_TIME, -2, &range), -3);
    EXPECT_EQ(vq42xx_range(nullptr, VQ42XX_FREQUENCY, -1, nullptr), -4);

    char reason[100];
    EXPECT_EQ(vq42xx_check("VQ4230", VQ42XX_FREQUENCY, -1, 1, reason, sizeof reason), VQ42XX_ERROR_INV_PARAMETER);
    EXPECT_STREQ(reason, "model VQ4230 is neither the VQ4210 nor the VQ4220");
    EXPECT_EQ(vq42xx_check(nullptr, 99, -1, 1, reason, sizeof reason), VQ42XX_ERROR_INV_PARAMETER);
    EXPECT_STREQ(reason, "quantity 99 is unknown");
    EXPECT_EQ(vq42xx_check(nullptr, VQ42XX_FREQUENCY, 9, 1, reason, sizeof reason), VQ42XX_ERROR_INV_PARAMETER);
    EXPECT_STREQ(reason, "wave 9 is unknown");
}

TEST(Ranges, TheRefusalTextNamesTheKeyTheValueAndTheRangeWithTheModel) {
    // The texts fix how numbers are printed. Values take a prefix, so 0.0001 V reads "100 uV", and
    // rounding comes before the choice of prefix: 999999.9999 Hz reads "1 MHz", not "1000 kHz".
    // Long times keep plain seconds. The cycles 2.5 lie within 1 to 50000 and are refused for not
    // being whole. NaN needs its row because it compares false with both limits, so a check for
    // being below or above them would let it pass.
    const struct {
        const char *model;
        int quantity;
        double value;
        const char *text;
    } cases[] = {
        {"VQ4220", VQ42XX_FREQUENCY, 60e6, "frequency 60 MHz refused: from 1 uHz to 50 MHz, the VQ4220's maximum"},
        {nullptr, VQ42XX_FREQUENCY, 60e6, "frequency 60 MHz refused: from 1 uHz to 50 MHz, the VQ4220's maximum"},
        {"VQ4210", VQ42XX_SWEEP_STOP, 30e6, "stop 30 MHz refused: from 1 uHz to 25 MHz, the VQ4210's maximum"},
        {"VQ4220", VQ42XX_SWEEP_START, 1e9, "start 1 GHz refused: from 1 uHz to 50 MHz, the VQ4220's maximum"},
        {"VQ4210", VQ42XX_MODULATION_DEPTH, 500, "depth 500 % refused: from 0 % to 120 %"},
        {"VQ4210", VQ42XX_SWEEP_TIME, kNaN, "time NaN s refused: from 1 ms to 500 s"},
        {"VQ4210", VQ42XX_BURST_PERIOD, -1, "period -1 s refused: from 1 us to 1000 s"},
        {"VQ4210", VQ42XX_BURST_CYCLES, 0, "cycles 0 refused: a whole number from 1 to 50000"},
        {"VQ4210", VQ42XX_BURST_CYCLES, 2.5, "cycles 2.5 refused: a whole number from 1 to 50000"},
        {"VQ4210", VQ42XX_STDEV, 0.0001, "stdev 100 uV refused: from 500 uV to 20 V"},
        {"VQ4210", VQ42XX_AMPLITUDE, 20.5, "amplitude 20.5 Vpp refused: from 4 mVpp to 20 Vpp"},
        {"VQ4210", VQ42XX_DELAY, 2e6, "delay 2000000 s refused: from 0 s to 1000000 s"},
        {"VQ4210", VQ42XX_PHASE, -0.5, "phase -0.5 deg refused: from 0 deg to 360 deg"},
        {"VQ4210", VQ42XX_MODULATION_FREQUENCY, 999999.9999, "frequency 1 MHz refused: from 2 mHz to 100 kHz"},
    };
    for (const auto &c : cases) {
        char reason[160];
        // Only the sign is checked in this loop; the text carries the proof.
        EXPECT_LT(vq42xx_check(c.model, c.quantity, -1, c.value, reason, sizeof reason), 0);
        EXPECT_STREQ(reason, c.text);
    }
    // Ten bytes hold nine characters and the terminator, which is just the word "frequency". The
    // status remains that of the refusal and does not report the cut.
    char small[10];
    EXPECT_EQ(vq42xx_check("VQ4220", VQ42XX_FREQUENCY, -1, 60e6, small, sizeof small), -2);
    EXPECT_STREQ(small, "frequency");
    // Filled beforehand, so that the empty string at the end proves that an accepted value clears
    // the buffer. The value 50 MHz is the maximum itself, which is still allowed.
    char accepted[8] = "x";
    EXPECT_EQ(vq42xx_check("VQ4220", VQ42XX_FREQUENCY, -1, 50e6, accepted, sizeof accepted), 0);
    EXPECT_STREQ(accepted, "");
}

}  // namespace
