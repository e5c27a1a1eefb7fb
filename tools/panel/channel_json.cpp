/*
 * Turns the driver's read-back and sent-mode structs into ordered JSON. ChannelJson walks
 * kWaveSettings and shows the values whose bits are set, while ModesJson joins three helpers that
 * each write a state first and stop there unless the mode is on. Codes become text through Named,
 * which asks the driver. Keys come out in the order they are inserted, so moving a line here
 * changes the output.
 */
#include "channel_json.h"

#include <cctype>
#include <string>
#include <utility>

namespace vq::panel {
namespace {

// `bit` must be a single VQ42XX_HAS_* bit, not a mask. The default serves VQ42XX_HAS_MEAN, so a
// bit added to kWaveSettings needs its own case here or it would show the mean.
double ValueOf(const struct vq42xx_channel &readback, unsigned bit) {
    switch (bit) {
        case VQ42XX_HAS_FREQUENCY:
            return readback.frequency;
        case VQ42XX_HAS_AMPLITUDE:
            return readback.amplitude;
        case VQ42XX_HAS_OFFSET:
            return readback.offset;
        case VQ42XX_HAS_PHASE:
            return readback.phase;
        case VQ42XX_HAS_DUTY:
            return readback.duty;
        case VQ42XX_HAS_SYMMETRY:
            return readback.symmetry;
        case VQ42XX_HAS_DELAY:
            return readback.delay;
        case VQ42XX_HAS_STDEV:
            return readback.stdev;
        default:
            return readback.mean;
    }
}

// The driver's name of `code` in `code_set`.
std::string Named(int code_set, int code) {
    // Building a std::string from null is undefined, so a code without a name shows as "?".
    const char *name = vq42xx_code_name(code_set, code);
    return name != nullptr ? name : "?";
}

std::string StateName(int state) { return Named(VQ42XX_CODES_MODE_STATE, state); }

json ModulationJson(const struct vq42xx_modulation_sent &sent) {
    json modulation = {{"state", StateName(sent.state)}};
    if (sent.state != VQ42XX_MODE_ON) return modulation;
    modulation["type"] = Named(VQ42XX_CODES_MODULATION, sent.type);
    // Only the keys the type uses are written: FM gives frequency, deviation, shape and source,
    // while FSK gives frequency, hop_frequency and source.
    if (sent.type == VQ4210_MOD_AM) modulation["depth"] = sent.depth;
    modulation["frequency"] = sent.frequency;
    if (sent.type == VQ4210_MOD_FM || sent.type == VQ4210_MOD_PM) modulation["deviation"] = sent.deviation;
    if (sent.type == VQ4210_MOD_FSK) modulation["hop_frequency"] = sent.hop_frequency;
    if (sent.type != VQ4210_MOD_ASK && sent.type != VQ4210_MOD_FSK) {
        modulation["shape"] = Named(VQ42XX_CODES_SHAPE, sent.shape);
    }
    modulation["source"] = Named(VQ42XX_CODES_SOURCE, sent.source);
    return modulation;
}

json SweepJson(const struct vq42xx_sweep_sent &sent) {
    json sweep = {{"state", StateName(sent.state)}};
    if (sent.state != VQ42XX_MODE_ON) return sweep;
    sweep.update({{"start", sent.start},
                  {"stop", sent.stop},
                  {"time", sent.time},
                  {"source", Named(VQ42XX_CODES_SOURCE, sent.source)},
                  {"trigger_output", sent.trigger_output == VQ4210_ON},
                  {"law", Named(VQ42XX_CODES_LAW, sent.law)},
                  {"direction", Named(VQ42XX_CODES_DIRECTION, sent.direction)}});
    return sweep;
}

json BurstJson(const struct vq42xx_burst_sent &sent) {
    json burst = {{"state", StateName(sent.state)}};
    if (sent.state != VQ42XX_MODE_ON) return burst;
    burst.update({{"kind", Named(VQ42XX_CODES_BURST_KIND, sent.kind)}, {"phase", sent.phase}});
    // A gated burst shows its polarity; other kinds show period, source, edge and cycles instead.
    if (sent.kind == VQ4210_BURST_GATED) {
        burst["polarity"] = Named(VQ42XX_CODES_POLARITY, sent.polarity);
    } else {
        burst.update({{"period", sent.period},
                      {"source", Named(VQ42XX_CODES_SOURCE, sent.source)},
                      {"edge", Named(VQ42XX_CODES_EDGE, sent.edge)},
                      {"cycles", sent.cycles}});
    }
    return burst;
}

}  // namespace

std::string Lowered(std::string text) {
    // std::tolower is undefined for negative values other than EOF, which a char beyond ASCII may
    // be, hence the cast to unsigned char first.
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

json ChannelJson(int channel, const struct vq42xx_channel &readback) {
    json shown = {{"channel", channel}, {"wave", Named(VQ42XX_CODES_WAVE, readback.wave)}};
    for (const WaveSetting &setting : kWaveSettings) {
        // With just the frequency and duty bits set, the keys are channel, wave, frequency, duty
        // and output.
        if ((readback.settings & setting.bit) != 0) shown[setting.key] = ValueOf(readback, setting.bit);
    }
    shown["output"] = readback.output == VQ4210_ON;
    return shown;
}

json ModesJson(const struct vq42xx_modes &modes) {
    return {{"source", "sent"},
            {"modulation", ModulationJson(modes.modulation)},
            {"sweep", SweepJson(modes.sweep)},
            {"burst", BurstJson(modes.burst)}};
}

}  // namespace vq::panel
