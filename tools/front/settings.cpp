/*
 * Turns the settings a user typed into checked values and sends them to a channel: its wave,
 * modulation, sweep or burst. The work is split in two: the Check functions need no session and
 * refuse bad text or numbers by throwing, and the Send functions take their results, compare
 * model-dependent values with the Model and only then call the driver. A setting left out is null,
 * and Or puts a default in its place that goes through the same parsing. The checked values point
 * back at the settings they came from, so those must outlive them.
 */
#include "front/settings.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "front/channel_setup.h"
#include "front/quantity.h"

namespace vq::front {
namespace {

// The setting as given, else its default; defaults are in range.
const Given &Or(const Given *typed, const Given &fallback) { return typed != nullptr ? *typed : fallback; }

// Refuses a setting given that `kind` ("fm modulation") does not use.
void RefuseUnused(const std::string &kind, std::initializer_list<std::pair<const Given *, bool>> settings) {
    // Callers pass the settings as typed, before Or fills the gaps; a default put in first would
    // be refused as if the user had given it.
    for (const auto &[setting, used] : settings) {
        if (setting != nullptr && !used) Refuse(*setting, kind + " has no such setting");
    }
}

// The null setting marks a value that was not given or does not apply. CheckModel and SendChange
// skip it, while SendModulation still passes its 0.0, since that call takes every argument.
Real None(const Limit &limit) { return {nullptr, 0.0, &limit}; }

// The range of a value that goes unchecked.
constexpr Limit kUnchecked = {"", "", -HUGE_VAL, HUGE_VAL};

// The defaults as settings, under the panel's keys, kept for as long as a
// Real may point at them.
const Given kDefaultDepth{"depth", defaults::kDepth}, kDefaultFrequency{"freq", defaults::kModulatingFrequency},
    kDefaultDeviation{"deviation", defaults::kDeviation}, kDefaultHop{"hop", defaults::kHop},
    kDefaultShape{"shape", defaults::kShape}, kDefaultSource{"source", defaults::kSource};
// The sweep's law goes by the key "mode" here, and a refusal would show that name.
const Given kDefaultStart{"start", defaults::kSweepStart}, kDefaultStop{"stop", defaults::kSweepStop},
    kDefaultTime{"time", defaults::kSweepTime}, kDefaultTriggerOutput{"trigger_output", defaults::kTriggerOutput},
    kDefaultMode{"mode", defaults::kLaw}, kDefaultDirection{"direction", defaults::kDirection};
const Given kDefaultStartPhase{"phase", defaults::kStartPhase}, kDefaultPeriod{"period", defaults::kBurstPeriod},
    kDefaultEdge{"edge", defaults::kEdge}, kDefaultCycles{"cycles", defaults::kCycles},
    kDefaultPolarity{"polarity", defaults::kPolarity};

}  // namespace

double Number(const Given &given, const char *unit) {
    // This has to come before the parsing, which would take "10mhz" without complaint as 0.01 Hz.
    if (const std::optional<std::string> readings = AmbiguousPrefix(given.text, unit)) {
        Refuse(given, *readings + "? (M is mega, m milli)");
    }
    const std::optional<double> value = ParseQuantity(given.text, unit);
    if (!value) {
        Refuse(given,
               std::string("not a finite number with an optional SI prefix (") + kPrefixes + ") and unit " + unit);
    }
    return *value;
}

Real Quantity(const Given &given, const char *unit, const Limit &limit) {
    const double value = Number(given, unit);
    CheckLimit(given, value, limit, nullptr);
    // Keeps the addresses of both arguments, so neither may be a temporary that dies before the
    // Real does.
    return {&given, value, &limit};
}

int Integer(const Given &given, const Limit &limit) {
    const Whole whole = ParseWhole(given.text);
    if (whole.kind == Whole::kNotWhole) Refuse(given, "not a whole number");
    // A number too large for a long long is read again as a double, so that the range check sees
    // its size: "99999999999999999999" becomes 1e20. If even a double cannot hold it, one above
    // the upper limit stands in.
    const double value = whole.kind == Whole::kTooLarge ? ParseQuantity(given.text, "").value_or(limit.high + 1)
                                                        : static_cast<double>(whole.value);
    CheckLimit(given, value, limit, nullptr);
    // For a number that was too large, whole.value is 0, so this line relies on CheckLimit having
    // thrown. The limit must also lie within int.
    return static_cast<int>(whole.value);
}

int Choice(const Given &given, Names names) {
    const int code = CodeOf(names, given.text);
    if (code < 0) Refuse(given, "not one of " + Listed(names));
    return code;
}

int Switch(const Given &given) {
    // Off and on (the codes of kSwitchNames) in turn.
    constexpr std::array<const char *, 6> kWords = {"off", "on", "false", "true", "0", "1"};
    // The words go in pairs of off and on, so an even index means off and an odd one on: "true"
    // has index 3, and 3 % 2 is 1. A new word needs its partner beside it.
    const int code = CodeOf(kWords, given.text);
    if (code < 0) Refuse(given, "not one of on, off, true, false, 1, 0");
    return code % 2;
}

void CheckModel(std::initializer_list<const Real *> reals, const Model &model) {
    for (const Real *real : reals) {
        // A default counts as given here, because Quantity points the Real at the default setting;
        // a Real made by None is passed over. The wave kept in the Real picks the limit that
        // applies.
        if (real->given != nullptr) CheckLimit(*real->given, real->value, *real->limit, &model, real->wave);
    }
}

namespace {

// Pairs a member of WaveGiven with its unit, so that one loop can visit the settings and a new one
// needs just a new row.
struct WaveSetting {
    const Given *WaveGiven::*member;
    const char *unit;
};

constexpr std::array<WaveSetting, 9> kWaveSettings = {{
    {&WaveGiven::freq, "Hz"},
    {&WaveGiven::amp, kAmplitudeUnit},
    {&WaveGiven::offset, "V"},
    {&WaveGiven::phase, "deg"},
    {&WaveGiven::delay, "s"},
    {&WaveGiven::duty, "%"},
    {&WaveGiven::symmetry, "%"},
    {&WaveGiven::stdev, "V"},
    {&WaveGiven::mean, "V"},
}};

// The settings that 1.0 spelled as others: each with its 1.0 spelling.
constexpr std::array<std::pair<const Given * WaveGiven::*, const Given * WaveGiven::*>, 3> kOldSpellings = {{
    {&WaveGiven::stdev, &WaveGiven::amp},
    {&WaveGiven::mean, &WaveGiven::offset},
    {&WaveGiven::symmetry, &WaveGiven::duty},
}};

// `given` with each setting of kOldSpellings under its 1.0 spelling, where
// the operations take it.
WaveGiven UnderOldSpellings(WaveGiven given) {
    for (const auto &[word, old] : kOldSpellings) {
        // Overwrites what stood under the old spelling, which is why CheckWaveNumbers first
        // refuses a setting given under both. A stdev of 0.5 ends up in amp, a mean in offset.
        if (given.*word != nullptr) given.*old = given.*word;
    }
    return given;
}

}  // namespace

// Checks what can be told without knowing the wave: that no setting comes under two names, and
// that each number parses with its unit. Ranges wait for CheckWaveValues, because they depend on
// the wave.
void CheckWaveNumbers(const WaveGiven &given) {
    for (const auto &[word, old] : kOldSpellings) {
        if (given.*word != nullptr && given.*old != nullptr) {
            Refuse(*(given.*word), "given also as " + (given.*old)->name);
        }
    }
    for (const WaveSetting &setting : kWaveSettings) {
        // Called for its refusal alone; the value is dropped and parsed again later.
        if (const Given *value = given.*setting.member; value != nullptr) Number(*value, setting.unit);
    }
}

// Works on the settings under the names the user typed, before UnderOldSpellings, so that a
// refusal shows the option really given. `whose` begins the sentence that " has no " continues, as
// in "a sine has no duty cycle or symmetry".
void RefuseWhatTheWaveLacks(const WaveGiven &given, int wave, const std::string &whose) {
    const WaveFields &fields = FieldsOf(wave);
    // These three waves need more than the field table: a pulse takes a delay and no phase, the
    // names stdev and mean belong to noise, and symmetry belongs to a ramp. A ramp may still give
    // its symmetry as duty.
    const bool pulse = wave == VQ4210_WAVE_PULSE, noise = wave == VQ4210_WAVE_NOISE, ramp = wave == VQ4210_WAVE_RAMP;
    const struct {
        const Given *value;
        bool has;
        const char *setting;
    } settings[] = {
        {given.freq, fields.frequency != nullptr, "frequency"},
        {given.amp, fields.amplitude != nullptr, "amplitude"},
        {given.offset, fields.offset != nullptr, "offset"},
        {given.phase, fields.phase != nullptr && !pulse, "phase"},
        {given.delay, pulse, "delay"},
        {given.duty, fields.duty != nullptr, "duty cycle or symmetry"},
        {given.symmetry, ramp, "symmetry"},
        {given.stdev, noise, "stdev"},
        {given.mean, noise, "mean"},
    };
    for (const auto &setting : settings) {
        if (setting.value != nullptr && !setting.has) Refuse(*setting.value, whose + " has no " + setting.setting);
    }
}

WaveValues CheckWaveValues(const WaveGiven &typed, int wave, const Model *model) {
    // From here on stdev, mean and symmetry are read from amp, offset and duty.
    const WaveGiven given = UnderOldSpellings(typed);
    const bool noise = wave == VQ4210_WAVE_NOISE;
    // A value of a setting the wave has not goes unchecked: setup sends its
    // default, which the wave ignores.
    const auto value = [model, wave](const Given *typed, const char *unit, const Limit &limit) {
        if (typed == nullptr) return None(limit);
        struct vq42xx_range range {};
        // A result of 0 means that the wave has this quantity; the range itself is not used here,
        // as CheckLimit does the comparing.
        const bool has = vq42xx_range(nullptr, limit.quantity, wave, &range) == 0;
        // Number still refuses malformed text when the wave lacks the setting; just the range is
        // lifted, to minus and plus infinity. The wave is stored so that CheckModel can later
        // check against the same limits.
        Real real{typed, Number(*typed, unit), has ? &limit : &kUnchecked, wave};
        CheckLimit(*typed, real.value, *real.limit, model, wave);
        return real;
    };
    // The entries are matched by position. For noise, amp and offset carry the deviation and the
    // mean and so take their limits, and for a ramp duty is held to the limits of symmetry.
    return {
        value(given.freq, "Hz", limits::kFrequency),
        value(given.amp, kAmplitudeUnit, noise ? limits::kNoiseDeviation : limits::kAmplitude),
        value(given.offset, "V", noise ? limits::kNoiseMean : limits::kOffset),
        value(given.phase, "deg", limits::kPhase),
        value(given.delay, "s", limits::kDelay),
        value(given.duty, "%", wave == VQ4210_WAVE_RAMP ? limits::kSymmetry : limits::kDuty),
    };
}

void SendDelay(vq42xx_session session, int channel, const Real &delay) {
    Expect("vq42xx_set_delay", vq42xx_set_delay(session, channel, delay.value));
}

// Refuses what can be refused before a session is involved. A code of -1 stands for a wave or
// output that was not given, which SendChange tests for.
CheckedChange CheckChange(const ChannelChange &change) {
    const int wave = change.wave != nullptr ? Choice(*change.wave, kWaveNames) : -1;
    const int output = change.output != nullptr ? Switch(*change.output) : -1;
    CheckWaveNumbers(change.values);
    return {change, wave, output};
}

// Everything is checked before the first set call, so a refusal by these checks leaves the channel
// as it was. A driver call that fails midway throws at once, and the settings sent before it are
// not taken back.
WaveValues SendChange(vq42xx_session session, const Model &model, int channel, const CheckedChange &checked) {
    const WaveGiven &given = checked.change.values;
    const bool values_given = std::any_of(kWaveSettings.begin(), kWaveSettings.end(),
                                          [&given](const WaveSetting &setting) { return given.*setting.member; });
    const bool wave_given = checked.wave >= 0;
    // Values without a wave are judged by the wave the channel plays now, which has to be read
    // first. With neither, as when just the output is switched, the wave stays -1 and nothing is
    // read. `channel` counts from 0 here, but ReadChannel and the messages count from 1.
    const int wave = wave_given || !values_given ? checked.wave : ReadChannel(session, channel + 1).values.wave;
    if (wave_given) {
        RefuseWhatTheWaveLacks(given, wave, std::string("a ") + NameOf(kWaveNames, wave));
    } else if (values_given) {
        RefuseWhatTheWaveLacks(
            given, wave, "channel " + std::to_string(channel + 1) + " plays a " + NameOf(kWaveNames, wave) + ", which");
    }
    const WaveValues v = CheckWaveValues(given, wave, &model);
    // The wave goes first, since the values that follow were checked for it. The output goes last,
    // so that when it is switched on the new settings have already been sent.
    if (wave_given) Expect("vq42xx_ConfigMain", vq42xx_ConfigMain(session, channel, wave));
    if (v.freq.given) Expect("vq42xx_MainFreq", vq42xx_MainFreq(session, channel, v.freq.value));
    // The wave is a real code here even if none was typed, because a given value made the code
    // above read it.
    if (v.amp.given) Expect("vq42xx_MainAmplitude", vq42xx_MainAmplitude(session, channel, wave, v.amp.value));
    if (v.offset.given) Expect("vq42xx_MainOffset", vq42xx_MainOffset(session, channel, wave, v.offset.value));
    if (v.phase.given) Expect("vq42xx_MainPhase", vq42xx_MainPhase(session, channel, v.phase.value));
    if (v.delay.given) SendDelay(session, channel, v.delay);
    if (v.duty.given) Expect("vq42xx_MainSym", vq42xx_MainSym(session, channel, wave, v.duty.value));
    if (checked.output >= 0) Expect("vq42xx_MainOut", vq42xx_MainOut(session, channel, checked.output));
    return v;
}

ModulationCall CheckModulation(const Given &type, const ModulationGiven &given) {
    const int func = Choice(type, kModulationNames);
    const std::string kind = std::string(NameOf(kModulationNames, func)) + " modulation";
    const bool fm = func == VQ4210_MOD_FM, pm = func == VQ4210_MOD_PM, fsk = func == VQ4210_MOD_FSK;
    // ASK and FSK switch between two states and take no shape; with modulation off there is
    // nothing to shape either.
    const bool keyed = fsk || func == VQ4210_MOD_ASK, shaped = !keyed && func != VQ4210_MOD_OFF;
    const bool am = func == VQ4210_MOD_AM, on = func != VQ4210_MOD_OFF;
    // With "off" every condition is false, so any setting given along with it is refused.
    RefuseUnused(kind, {{given.depth, am},
                        {given.freq, on},
                        {given.deviation, fm || pm},
                        {given.hop, fsk},
                        {given.shape, shaped},
                        {given.source, on}});
    const Given &freq = Or(given.freq, kDefaultFrequency), &deviation = Or(given.deviation, kDefaultDeviation);
    // The driver call has two places for what the kinds need. Depth in percent or phase deviation
    // in degrees goes in the first, and frequency deviation or hop frequency in the last of the
    // three numbers. So fm with a deviation of "1k" gives 0 and 1000, while pm with "90" gives 90
    // and 0. What a kind does not use goes out as 0.
    return {
        func,
        pm   ? Quantity(deviation, "deg", limits::kPhaseDeviation)
        : am ? Quantity(Or(given.depth, kDefaultDepth), "%", limits::kDepth)
             : None(limits::kDepth),
        !on ? None(limits::kModulatingFrequency) : Quantity(freq, "Hz", limits::kModulatingFrequency),
        fm    ? Quantity(deviation, "Hz", limits::kFrequencyDeviation)
        : fsk ? Quantity(Or(given.hop, kDefaultHop), "Hz", limits::kHopFrequency)
              : None(limits::kHopFrequency),
        shaped ? Choice(Or(given.shape, kDefaultShape), kShapeNames) : 0,
        on ? Choice(Or(given.source, kDefaultSource), kSourceNames) : 0,
    };
}

void SendModulation(vq42xx_session session, const Model &model, int channel, const ModulationCall &call) {
    // Kinds other than fm and fsk have no value here, and CheckModel then skips it.
    CheckModel({&call.freq_b}, model);
    Expect("vq42xx_setModulation", vq42xx_setModulation(session, channel, call.func, call.arg.value, call.freq_a.value,
                                                        call.freq_b.value, call.shape, call.source));
}

SweepCall CheckSweep(const SweepGiven &given) {
    // Braces evaluate from left to right, so of several bad settings the first in this order is
    // the one refused. Nothing is tested as unused, because a sweep takes all of them.
    return {
        Quantity(Or(given.start, kDefaultStart), "Hz", limits::kSweepStart),
        Quantity(Or(given.stop, kDefaultStop), "Hz", limits::kSweepStop),
        Quantity(Or(given.time, kDefaultTime), "s", limits::kSweepTime),
        Choice(Or(given.source, kDefaultSource), kSourceNames),
        Switch(Or(given.trigger_output, kDefaultTriggerOutput)),
        Choice(Or(given.law, kDefaultMode), kLawNames),
        Choice(Or(given.direction, kDefaultDirection), kDirectionNames),
    };
}

void SendSweep(vq42xx_session session, const Model &model, int channel, const SweepCall &call) {
    // Start and stop are checked even when they are defaults, before the driver is called.
    CheckModel({&call.start, &call.stop}, model);
    Expect("vq42xx_setSweep", vq42xx_setSweep(session, channel, call.start.value, call.stop.value, call.time.value,
                                              call.source, call.trigger_output, call.law, call.direction));
}

BurstCall CheckBurst(const Given &kind, const BurstGiven &given) {
    const int type_b = Choice(kind, kBurstNames);
    // A gated burst takes just the phase and the polarity; the other kinds take everything but the
    // polarity.
    const bool gated = type_b == VQ4210_BURST_GATED;
    RefuseUnused(std::string(NameOf(kBurstNames, type_b)) + " burst", {{given.period, !gated},
                                                                       {given.source, !gated},
                                                                       {given.edge, !gated},
                                                                       {given.cycles, !gated},
                                                                       {given.polarity, gated}});
    // Settings that the kind does not use are filled with their defaults, not with 0 as in
    // CheckModulation, and are sent along too.
    return {
        type_b,
        Quantity(Or(given.phase, kDefaultStartPhase), "deg", limits::kStartPhase),
        Quantity(Or(given.period, kDefaultPeriod), "s", limits::kBurstPeriod),
        Choice(Or(given.source, kDefaultSource), kSourceNames),
        Choice(Or(given.edge, kDefaultEdge), kEdgeNames),
        Integer(Or(given.cycles, kDefaultCycles), limits::kCycles),
        Choice(Or(given.polarity, kDefaultPolarity), kPolarityNames),
    };
}

void SendBurst(vq42xx_session session, int channel, const BurstCall &call) {
    // The driver wants the source before the period, the reverse of the order in CheckBurst. Both
    // are numbers, so the compiler would accept them swapped.
    Expect("vq42xx_setBurst", vq42xx_setBurst(session, channel, call.kind, call.phase.value, call.source,
                                              call.period.value, call.edge, call.cycles, call.polarity));
}

void SendTrigger(vq42xx_session session, int channel, int mode) {
    // The mode is an index into kTriggerNames: 0 fires the sweep, and any other value the burst.
    if (mode == 0) {
        Expect("vq42xx_trigSweep", vq42xx_trigSweep(session, channel));
    } else {
        Expect("vq42xx_trigBurst", vq42xx_trigBurst(session, channel));
    }
}

}  // namespace vq::front
