#include "channel_json.h"

#include <cctype>
#include <string>
#include <utility>

namespace vq::panel {
namespace {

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

// The vocabulary's names of the values whose 1.0 names were short.
constexpr std::pair<const char *, const char *> kLongNames[] = {
    {"int", "internal"}, {"ext", "external"}, {"man", "manual"}, {"pos", "positive"}, {"neg", "negative"}};

const char *StateName(int state) {
    switch (state) {
        case VQ42XX_MODE_ON:
            return "on";
        case VQ42XX_MODE_OFF:
            return "off";
        default:
            return "unknown";
    }
}

json ModulationJson(const struct vq42xx_modulation_sent &sent) {
    json modulation = {{"state", StateName(sent.state)}};
    if (sent.state != VQ42XX_MODE_ON) return modulation;
    modulation["type"] = front::NameOf(front::kModulationNames, sent.type);
    if (sent.type == VQ4210_MOD_AM) modulation["depth"] = sent.depth;
    modulation["frequency"] = sent.frequency;
    if (sent.type == VQ4210_MOD_FM || sent.type == VQ4210_MOD_PM) modulation["deviation"] = sent.deviation;
    if (sent.type == VQ4210_MOD_FSK) modulation["hop_frequency"] = sent.hop_frequency;
    if (sent.type != VQ4210_MOD_ASK && sent.type != VQ4210_MOD_FSK) {
        modulation["shape"] = front::NameOf(front::kShapeNames, sent.shape);
    }
    modulation["source"] = VocabularyName(front::kSourceNames, sent.source);
    return modulation;
}

json SweepJson(const struct vq42xx_sweep_sent &sent) {
    json sweep = {{"state", StateName(sent.state)}};
    if (sent.state != VQ42XX_MODE_ON) return sweep;
    sweep.update({{"start", sent.start},
                  {"stop", sent.stop},
                  {"time", sent.time},
                  {"source", VocabularyName(front::kSourceNames, sent.source)},
                  {"trigger_output", sent.trigger_output == VQ4210_ON},
                  {"law", front::NameOf(front::kSweepModeNames, sent.law)},
                  {"direction", front::NameOf(front::kDirectionNames, sent.direction)}});
    return sweep;
}

json BurstJson(const struct vq42xx_burst_sent &sent) {
    json burst = {{"state", StateName(sent.state)}};
    if (sent.state != VQ42XX_MODE_ON) return burst;
    burst.update({{"kind", front::NameOf(front::kBurstNames, sent.kind)}, {"phase", sent.phase}});
    if (sent.kind == VQ4210_BURST_GATED) {
        burst["polarity"] = VocabularyName(front::kPolarityNames, sent.polarity);
    } else {
        burst.update({{"period", sent.period},
                      {"source", VocabularyName(front::kSourceNames, sent.source)},
                      {"edge", front::NameOf(front::kEdgeNames, sent.edge)},
                      {"cycles", sent.cycles}});
    }
    return burst;
}

}  // namespace

std::string Lowered(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string VocabularyName(front::Names names, int code) {
    const char *name = front::NameOf(names, code);
    for (const auto &[short_name, long_name] : kLongNames) {
        if (std::string(short_name) == name) return long_name;
    }
    return name;
}

std::string ShortName(const std::string &name) {
    for (const auto &[short_name, long_name] : kLongNames) {
        if (Lowered(name) == long_name) return short_name;
    }
    return name;
}

json ChannelJson(int channel, const struct vq42xx_channel &readback) {
    json shown = {{"channel", channel}, {"wave", front::NameOf(front::kWaveNames, readback.wave)}};
    for (const WaveSetting &setting : kWaveSettings) {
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
