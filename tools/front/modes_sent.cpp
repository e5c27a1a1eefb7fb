/*
 * Shows the modulation, sweep and burst settings that the session has sent, as JSON and as lines
 * of text. ReadModes fetches the record, and Modes turns it into one list that both outputs walk,
 * so they agree on which settings belong to a mode. Each setting carries its JSON form and its
 * readable form side by side. Settings are listed only for a mode that is on; off and unknown
 * modes carry just their state.
 */
#include "front/modes_sent.h"

#include <utility>

#include "front/json_schema.h"
#include "front/names.h"
#include "front/outcome.h"
#include "front/quantity.h"

namespace vq::front {
namespace {

// A mode's settings as sent: each key with its value as JSON and as people
// read it.
struct Sent {
    std::string key, json, shown;
};

// Both forms come from the same value, but only the readable one has the unit; in JSON the unit is
// implied by the key.
Sent Real(const char *key, double value, const char *unit) {
    return {key, JsonNumber(value), FormatQuantity(value, unit)};
}

Sent Name(const char *key, Names names, int code) {
    const std::string name = NameOf(names, code);
    return {key, JsonString(name), name};
}

Sent Boolean(const char *key, int value) { return {key, value != 0 ? "true" : "false", value != 0 ? "on" : "off"}; }

// The type decides which fields count. AM has a depth, FM a deviation in Hz and PM one in degrees.
// FSK and ASK have no shape, so FSK yields type, frequency, hop_frequency and source.
std::vector<Sent> ModulationSent(const struct vq42xx_modulation_sent &m) {
    const bool am = m.type == VQ4210_MOD_AM, fm = m.type == VQ4210_MOD_FM, pm = m.type == VQ4210_MOD_PM;
    const bool fsk = m.type == VQ4210_MOD_FSK, keyed = fsk || m.type == VQ4210_MOD_ASK;
    std::vector<Sent> sent = {Name("type", kModulationNames, m.type), Real("frequency", m.frequency, "Hz")};
    if (am) sent.push_back(Real("depth", m.depth, "%"));
    if (fm || pm) sent.push_back(Real("deviation", m.deviation, fm ? "Hz" : "deg"));
    if (fsk) sent.push_back(Real("hop_frequency", m.hop_frequency, "Hz"));
    if (!keyed) sent.push_back(Name("shape", kShapeNames, m.shape));
    sent.push_back(Name("source", kSourceNames, m.source));
    return sent;
}

std::vector<Sent> SweepSent(const struct vq42xx_sweep_sent &s) {
    // Start, stop and time must stay the first three: Described takes them by position.
    return {Real("start", s.start, "Hz"),
            Real("stop", s.stop, "Hz"),
            Real("time", s.time, "s"),
            Name("law", kLawNames, s.law),
            Name("direction", kDirectionNames, s.direction),
            Name("source", kSourceNames, s.source),
            Boolean("trigger_output", s.trigger_output)};
}

std::vector<Sent> BurstSent(const struct vq42xx_burst_sent &b) {
    std::vector<Sent> sent = {Name("kind", kBurstNames, b.kind), Real("phase", b.phase, "deg")};
    // A gated burst ends here with its polarity; period, cycles, source and edge belong to the
    // other kinds and are left out.
    if (b.kind == VQ4210_BURST_GATED) {
        sent.push_back(Name("polarity", kPolarityNames, b.polarity));
        return sent;
    }
    sent.insert(sent.end(), {Real("period", b.period, "s"),
                             {"cycles", std::to_string(b.cycles), std::to_string(b.cycles)},
                             Name("source", kSourceNames, b.source),
                             Name("edge", kEdgeNames, b.edge)});
    return sent;
}

// Each mode: its name, state and settings sent.
struct Mode {
    const char *name;
    int state;
    std::vector<Sent> sent;
};

std::vector<Mode> Modes(const struct vq42xx_modes &modes) {
    // The settings are passed as a callable so that their fields are read only when the mode is
    // on; any other state gives an empty list.
    const auto on = [](int state, auto settings) { return state == VQ42XX_MODE_ON ? settings() : std::vector<Sent>{}; };
    return {
        {"modulation", modes.modulation.state,
         on(modes.modulation.state, [&] { return ModulationSent(modes.modulation); })},
        {"sweep", modes.sweep.state, on(modes.sweep.state, [&] { return SweepSent(modes.sweep); })},
        {"burst", modes.burst.state, on(modes.burst.state, [&] { return BurstSent(modes.burst); })},
    };
}

const char *StateName(int state) { return NameOf(kModeStateNames, state); }

// "1 kHz to 10 kHz in 1 s, linear, up, ..." for a sweep; "key value, ..."
// for the others.
std::string Described(const Mode &mode) {
    // For a sweep the first three settings are read without a check, so the mode must be on;
    // ModesLines calls this only then.
    std::string text;
    std::size_t first = 0;
    if (std::string(mode.name) == "sweep") {
        text = mode.sent[0].shown + " to " + mode.sent[1].shown + " in " + mode.sent[2].shown;
        first = 3;
    }
    for (std::size_t i = first; i < mode.sent.size(); ++i) {
        const Sent &setting = mode.sent[i];
        std::string key = setting.key;
        // Keys turn into words here, so hop_frequency is shown as "hop frequency".
        for (char &c : key) c = c == '_' ? ' ' : c;
        // These values explain themselves and stand without their key: "linear", but "cycles 3".
        const bool bare = key == "type" || key == "kind" || key == "law" || key == "direction";
        text += (text.empty() ? "" : ", ") + (bare ? setting.shown : key + " " + setting.shown);
    }
    return text;
}

}  // namespace

struct vq42xx_modes ReadModes(vq42xx_session session, int channel) {
    // The API has a function of the same name as this type, so the keyword `struct` is needed here
    // and in the signature.
    struct vq42xx_modes modes {};
    // Channels are 1 or 2 in this program but counted from 0 in this call, so channel 2 is passed
    // as 1.
    Expect("vq42xx_modes", vq42xx_modes(session, channel - 1, &modes));
    return modes;
}

// All three modes appear whatever their state. The outer "source" tells where the data comes from
// and is apart from the trigger or modulation "source" inside a mode.
std::string ModesJson(const struct vq42xx_modes &modes) {
    std::string json = "{\"source\":\"sent\"";
    for (const Mode &mode : Modes(modes)) {
        json += ",\"" + std::string(mode.name) + "\":{\"state\":" + JsonString(StateName(mode.state));
        for (const Sent &setting : mode.sent) json += ",\"" + setting.key + "\":" + setting.json;
        json += "}";
    }
    return json + "}";
}

// Modes that are on or off get a line each, in the order of Modes. Those in any other state are
// gathered into a single line at the end, which is left out when there are none.
std::vector<std::string> ModesLines(const struct vq42xx_modes &modes) {
    std::vector<std::string> lines, unknown;
    for (const Mode &mode : Modes(modes)) {
        const std::string name = mode.name;
        if (mode.state == VQ42XX_MODE_ON) {
            lines.push_back(name + " on (as sent): " + Described(mode));
        } else if (mode.state == VQ42XX_MODE_OFF) {
            lines.push_back(name + " off (as sent)");
        } else {
            unknown.push_back(name);
        }
    }
    if (unknown.empty()) return lines;
    std::string names = unknown.front();
    // The last name is joined with "and", the others with commas: three names give "modulation,
    // sweep and burst", two give "sweep and burst".
    for (std::size_t i = 1; i < unknown.size(); ++i) names += (i + 1 < unknown.size() ? ", " : " and ") + unknown[i];
    lines.push_back(names + " unknown (nothing sent by this session)");
    return lines;
}

}  // namespace vq::front
