/*
 * Turns the modulation, sweep and burst settings a session last sent into one flat array of
 * values, each with a validity mark, and holds the table that describes the attribute at each
 * position. ShowModes starts from an array of invalid entries and passes it to one function per
 * mode, each filling its own range. A mode's state is shown whatever it is, while the mode's other
 * settings are valid only when it is on and its kind uses them. Nothing is kept between calls, so
 * the result depends on the structure passed in alone.
 */
#include "modes.h"

#include "vq4210-4220-codes.h"

namespace vq::tango {
namespace {

using Tango::DEV_BOOLEAN, Tango::DEV_DOUBLE, Tango::DEV_ENUM, Tango::DEV_LONG;

// These are positions in ModesShown and in kModeAttributes alike: 0 to 7 modulation, 8 to 15
// sweep, 16 to 23 burst. Only the position ties a value to its attribute, so the order must match
// the table's rows, and a new field also needs a row and a larger kModeFields.
enum Field {
    kModulationState,
    kModulationType,
    kModulationDepth,
    kModulationFrequency,
    kModulationDeviation,
    kModulationHop,
    kModulationShape,
    kModulationSource,
    kSweepState,
    kSweepStart,
    kSweepStop,
    kSweepTime,
    kSweepSource,
    kSweepTriggerOutput,
    kSweepLaw,
    kSweepDirection,
    kBurstState,
    kBurstKind,
    kBurstPhase,
    kBurstPeriod,
    kBurstSource,
    kBurstEdge,
    kBurstCycles,
    kBurstPolarity
};

// Fills only the member that an enum attribute uses. An invalid entry is all zeros whatever was
// sent, so a reader must look at `valid` before taking code 0 for the first label.
ModeShown Code(int code, bool valid = true) {
    return valid ? ModeShown{static_cast<Tango::DevShort>(code), 0.0, 0, false, true} : ModeShown{};
}
ModeShown Real(double value, bool valid = true) { return valid ? ModeShown{0, value, 0, false, true} : ModeShown{}; }
ModeShown Whole(int value, bool valid) { return valid ? ModeShown{0, 0.0, value, false, true} : ModeShown{}; }
ModeShown Flag(bool value, bool valid) { return valid ? ModeShown{0, 0.0, 0, value, true} : ModeShown{}; }

void ShowModulation(const vq42xx_modulation_sent &sent, ModesShown &shown) {
    const bool on = sent.state == VQ42XX_MODE_ON;
    // The keyed types have no modulating shape. An ask modulation that is on therefore shows
    // state, type, frequency and source, and fsk adds the hop frequency.
    const bool keyed = sent.type == VQ4210_MOD_ASK || sent.type == VQ4210_MOD_FSK;
    shown[kModulationState] = Code(sent.state);
    shown[kModulationType] = Code(sent.type, on);
    shown[kModulationDepth] = Real(sent.depth, on && sent.type == VQ4210_MOD_AM);
    shown[kModulationFrequency] = Real(sent.frequency, on);
    // Two types share this field with different units, which is why its row in the table leaves
    // the unit empty.
    shown[kModulationDeviation] =
        Real(sent.deviation, on && (sent.type == VQ4210_MOD_FM || sent.type == VQ4210_MOD_PM));
    shown[kModulationHop] = Real(sent.hop_frequency, on && sent.type == VQ4210_MOD_FSK);
    shown[kModulationShape] = Code(sent.shape, on && !keyed);
    shown[kModulationSource] = Code(sent.source, on);
}

void ShowSweep(const vq42xx_sweep_sent &sent, ModesShown &shown) {
    const bool on = sent.state == VQ42XX_MODE_ON;
    shown[kSweepState] = Code(sent.state);
    // A sweep has no kinds, so being on is the one condition for everything below.
    shown[kSweepStart] = Real(sent.start, on);
    shown[kSweepStop] = Real(sent.stop, on);
    shown[kSweepTime] = Real(sent.time, on);
    shown[kSweepSource] = Code(sent.source, on);
    shown[kSweepTriggerOutput] = Flag(sent.trigger_output != 0, on);
    shown[kSweepLaw] = Code(sent.law, on);
    shown[kSweepDirection] = Code(sent.direction, on);
}

void ShowBurst(const vq42xx_burst_sent &sent, ModesShown &shown) {
    const bool on = sent.state == VQ42XX_MODE_ON;
    // Includes `on`, so that a burst switched off shows none of these. A gated burst that is on
    // shows state, kind, phase and polarity; an N-cycle burst shows everything but the polarity.
    const bool ncycle = on && sent.kind == VQ4210_BURST_NCYCLE;
    shown[kBurstState] = Code(sent.state);
    shown[kBurstKind] = Code(sent.kind, on);
    shown[kBurstPhase] = Real(sent.phase, on);
    shown[kBurstPeriod] = Real(sent.period, ncycle);
    shown[kBurstSource] = Code(sent.source, ncycle);
    shown[kBurstEdge] = Code(sent.edge, ncycle);
    shown[kBurstCycles] = Whole(sent.cycles, ncycle);
    shown[kBurstPolarity] = Code(sent.polarity, on && sent.kind == VQ4210_BURST_GATED);
}

}  // namespace

// A const array at namespace scope would be private to this source, but the extern declaration in
// modes.h gives it external linkage, so that include must stay. The rows stand in the order of
// Field.
const std::array<ModeField, kModeFields> kModeAttributes = {{
    {"modulation_state", DEV_ENUM, VQ42XX_CODES_MODE_STATE, "", "Whether modulation is on, as last sent"},
    {"modulation_type", DEV_ENUM, VQ42XX_CODES_MODULATION, "", "The modulation type sent"},
    {"modulation_depth", DEV_DOUBLE, -1, "%", "The AM depth sent"},
    {"modulation_frequency", DEV_DOUBLE, -1, "Hz", "The modulating frequency sent; for ask and fsk the keying rate"},
    {"modulation_deviation", DEV_DOUBLE, -1, "", "The deviation sent: Hz for fm, deg for pm"},
    {"modulation_hop_frequency", DEV_DOUBLE, -1, "Hz", "The FSK hop frequency sent"},
    {"modulation_shape", DEV_ENUM, VQ42XX_CODES_SHAPE, "", "The modulating shape sent (not for ask and fsk)"},
    {"modulation_source", DEV_ENUM, VQ42XX_CODES_SOURCE, "", "The modulation source sent"},
    {"sweep_state", DEV_ENUM, VQ42XX_CODES_MODE_STATE, "", "Whether the sweep is on, as last sent"},
    {"sweep_start", DEV_DOUBLE, -1, "Hz", "The sweep's start frequency sent"},
    {"sweep_stop", DEV_DOUBLE, -1, "Hz", "The sweep's stop frequency sent"},
    {"sweep_time", DEV_DOUBLE, -1, "s", "The sweep time sent"},
    {"sweep_source", DEV_ENUM, VQ42XX_CODES_SOURCE, "", "The sweep's trigger source sent"},
    {"sweep_trigger_output", DEV_BOOLEAN, -1, "", "Whether the sweep's trigger output was sent on"},
    {"sweep_law", DEV_ENUM, VQ42XX_CODES_LAW, "", "The sweep law sent"},
    {"sweep_direction", DEV_ENUM, VQ42XX_CODES_DIRECTION, "", "The sweep direction sent"},
    {"burst_state", DEV_ENUM, VQ42XX_CODES_MODE_STATE, "", "Whether the burst is on, as last sent"},
    {"burst_kind", DEV_ENUM, VQ42XX_CODES_BURST_KIND, "", "The burst kind sent"},
    {"burst_phase", DEV_DOUBLE, -1, "deg", "The burst's start phase sent"},
    {"burst_period", DEV_DOUBLE, -1, "s", "The period of an N-cycle burst sent"},
    {"burst_source", DEV_ENUM, VQ42XX_CODES_SOURCE, "", "The trigger source of an N-cycle burst sent"},
    {"burst_edge", DEV_ENUM, VQ42XX_CODES_EDGE, "", "The trigger edge of an N-cycle burst sent"},
    {"burst_cycles", DEV_LONG, -1, "", "The cycles of an N-cycle burst sent"},
    {"burst_polarity", DEV_ENUM, VQ42XX_CODES_POLARITY, "", "The gate polarity of a gated burst sent"},
}};

ModesShown ShowModes(const struct vq42xx_modes &modes) {
    // The default member initializers of ModeShown make every entry invalid here, before the three
    // functions write to it.
    ModesShown shown;
    ShowModulation(modes.modulation, shown);
    ShowSweep(modes.sweep, shown);
    ShowBurst(modes.burst, shown);
    return shown;
}

}  // namespace vq::tango
