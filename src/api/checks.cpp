/*
 * Decides, before an operation goes ahead, whether its arguments can be accepted. Each public
 * check describes its arguments as a list of Argument values, in parameter order, and hands the
 * list to Check. Check walks it with the ranges of the connection's model, stops at the first
 * refusal, records a reason for the session and returns the negative position. Choices that depend
 * on the wave, the modulation type or the burst kind are made while the list is built, so Check
 * itself knows nothing of them.
 */
#include "api/checks.h"

#include <cstdio>
#include <initializer_list>

#include "api/refusal.h"
#include "arb/transfer_block.h"
#include "core/names.h"
#include "core/ranges.h"

namespace vq::api {
namespace {

// Integer arguments without a quantity of their own, checked as whole ranges.
constexpr core::Quantity kChannel = {"channel", "", "the channel", 0, 1, 0, false, true, -1, 0};
constexpr core::Quantity kOutput = {"output", "", "the output state", VQ4210_OFF, VQ4210_ON, 0, false, true, 0, 0};
constexpr core::Quantity kTriggerOutput = {
    "trigger_output", "", "the trigger output", VQ4210_OFF, VQ4210_ON, 0, false, true, 0, 0};
constexpr core::Quantity kIndex = {
    "index", "", "the waveform index", VQ42XX_WAVEFORM_INDEX_MIN, VQ42XX_WAVEFORM_INDEX_MAX, 0, false, true, 0, 0};
// The duty of a complete setup for a wave that sends none: held to 0..100.
constexpr core::Quantity kUnsentDuty = {"duty", "%", "the duty cycle", 0, 100, 0, false, false, 0, 0};

// Dereferences the lookup without a test, so it must be given a quantity that the table holds; the
// callers here pass only the named VQ42XX constants.
const core::Quantity &QuantityOf(int quantity) { return *core::QuantityOf(quantity); }

// One argument as the session API checks it: a value in a range, a code of
// a code set, a condition decided by the caller; checked, or taking its
// argument code without a check (a setting the command does not send), or
// taking no code at all.
class Argument {
public:
    // Keeps the address of the quantity, not a copy, so the quantity must outlive the Argument.
    // With checked false the value is stored but never looked at, while the argument still uses up
    // its code.
    static Argument Ranged(const core::Quantity &quantity, double value, bool checked = true) {
        Argument argument(checked ? Kind::Ranged : Kind::Unchecked);
        argument.quantity_ = &quantity;
        argument.value_ = value;
        return argument;
    }
    static Argument Value(int quantity, double value, bool checked = true) {
        return Ranged(QuantityOf(quantity), value, checked);
    }
    // The code is held in the same double as a ranged value; a 32-bit int fits a double exactly,
    // so the cast back in Passes and Describe loses nothing.
    static Argument Code(int code_set, const char *key, int code, bool checked = true) {
        Argument argument(checked ? Kind::Code : Kind::Unchecked);
        argument.code_set_ = code_set;
        argument.key_ = key;
        argument.value_ = code;
        return argument;
    }
    // For a condition already evaluated by the caller. The reason is kept as a pointer and printed
    // only on refusal, so a string literal suits it.
    static Argument Holds(bool passes, const char *reason) {
        Argument argument(passes ? Kind::Unchecked : Kind::Refused);
        argument.key_ = reason;
        return argument;
    }
    // Marks a parameter that exists in the signature but has no argument code: the arguments after
    // it are numbered as if it were not there.
    static Argument Uncounted() { return Argument(Kind::Uncounted); }

    bool counted() const { return kind_ != Kind::Uncounted; }

    // Ranges depend on the model, code sets do not: a code passes when its set has a name for it.
    bool Passes(const core::Model &model) const {
        switch (kind_) {
            case Kind::Ranged:
                return core::InRange(*quantity_, model, value_);
            case Kind::Code:
                return core::NameOfCode(*core::NamesOf(code_set_), static_cast<int>(value_)) != nullptr;
            case Kind::Refused:
                return false;
            case Kind::Unchecked:
            case Kind::Uncounted:
                break;
        }
        return true;
    }

    // Meant for an argument that has just failed Passes. A refused condition falls to the last
    // branch, where the key is the complete reason. snprintf cuts a long text to the target and
    // still terminates it.
    void Describe(std::span<char> target, const core::Model &model) const {
        if (kind_ == Kind::Ranged) {
            core::DescribeRefusal(target, *quantity_, model, value_);
        } else if (kind_ == Kind::Code) {
            char names[128];
            core::ListNames(*core::NamesOf(code_set_), names);
            std::snprintf(target.data(), target.size(), "%s %d refused: one of %s", key_, static_cast<int>(value_),
                          names);
        } else {
            std::snprintf(target.data(), target.size(), "%s", key_);
        }
    }

private:
    // Unchecked and Uncounted both pass; they differ only in whether Check advances the argument
    // code.
    enum class Kind { Ranged, Code, Refused, Unchecked, Uncounted };
    explicit Argument(Kind kind) : kind_(kind) {}

    Kind kind_;
    const core::Quantity *quantity_ = nullptr;
    int code_set_ = 0;
    const char *key_ = "";
    double value_ = 0.0;
};

// Runs the counted ones of `arguments` in order, the k-th with argument code -k.
int Check(vq42xx_session session, const Connection &connection, std::initializer_list<Argument> arguments) {
    const core::Model &model = core::ModelOfCeiling(connection.max_frequency());
    int code = -1;
    for (const Argument &argument : arguments) {
        // Skipping before the decrement is what leaves an uncounted argument without a code. For
        // channel, uncounted wave, amplitude, a bad amplitude gives -2, not -3.
        if (!argument.counted()) continue;
        if (!argument.Passes(model)) {
            char reason[256];
            argument.Describe(reason, model);
            RecordRefusal(session, code, reason);
            return code;
        }
        // Advances for unchecked arguments too, so a parameter's code stays the same whichever
        // settings are sent.
        --code;
    }
    return 0;
}

Argument Channel(int channel) { return Argument::Ranged(kChannel, channel); }
Argument Wave(int wave) { return Argument::Code(VQ42XX_CODES_WAVE, "wave", wave); }

constexpr bool IsNoise(int wave) { return wave == VQ4210_WAVE_NOISE; }

// The duty cycle's quantity for a wave that has one: the symmetry of a ramp.
int DutyQuantity(int wave) { return wave == VQ4210_WAVE_RAMP ? VQ42XX_SYMMETRY : VQ42XX_DUTY; }
constexpr bool HasDutyCycle(int wave) {
    return wave == VQ4210_WAVE_SQUARE || wave == VQ4210_WAVE_RAMP || wave == VQ4210_WAVE_PULSE;
}

// Refuses on the wave's kind rather than on its code being known, so an unknown code gets this
// same reason.
Argument DutyCycleWave(int wave) {
    return Argument::Holds(HasDutyCycle(wave), "wave refused: square, ramp or pulse, the waves with a duty cycle");
}

}  // namespace

int CheckChannel(vq42xx_session session, const Connection &connection, int channel) {
    return Check(session, connection, {Channel(channel)});
}

int CheckStore(vq42xx_session session, const Connection &connection, int store) {
    return Check(session, connection, {Argument::Value(VQ42XX_STORE, store)});
}

// The channel's wave is not known here: the delay is held to its range for
// any wave.
int CheckDelay(vq42xx_session session, const Connection &connection, int channel, double delay) {
    return Check(session, connection, {Channel(channel), Argument::Value(VQ42XX_DELAY, delay)});
}

int CheckPlay(vq42xx_session session, const Connection &connection, int channel, int store) {
    return Check(session, connection, {Channel(channel), Argument::Value(VQ42XX_STORE, store)});
}

int CheckConfigMain(vq42xx_session session, const Connection &connection, int channel, int wave) {
    return Check(session, connection, {Channel(channel), Wave(wave)});
}

int CheckMainFreq(vq42xx_session session, const Connection &connection, int channel, double frequency) {
    return Check(session, connection, {Channel(channel), Argument::Value(VQ42XX_FREQUENCY, frequency)});
}

// The wave only chooses the key: any code is taken, as by the 19 functions.
int CheckMainAmplitude(vq42xx_session session, const Connection &connection, int channel, int wave, double amplitude) {
    return Check(session, connection,
                 {Channel(channel), Argument::Uncounted(),
                  Argument::Value(IsNoise(wave) ? VQ42XX_STDEV : VQ42XX_AMPLITUDE, amplitude)});
}

// The counterpart of CheckMainAmplitude: noise is held to the range of its mean, and a refused
// offset is likewise -2.
int CheckMainOffset(vq42xx_session session, const Connection &connection, int channel, int wave, double offset) {
    return Check(session, connection,
                 {Channel(channel), Argument::Uncounted(),
                  Argument::Value(IsNoise(wave) ? VQ42XX_MEAN : VQ42XX_OFFSET, offset)});
}

// Here the wave does count, so a sine, which has no duty cycle, gives -2 and a bad duty gives -3.
// The wave's test comes first, which is why the range DutyQuantity picks for an unsuitable wave is
// never applied.
int CheckMainSym(vq42xx_session session, const Connection &connection, int channel, int wave, double duty) {
    return Check(session, connection,
                 {Channel(channel), DutyCycleWave(wave), Argument::Value(DutyQuantity(wave), duty)});
}

int CheckMainPhase(vq42xx_session session, const Connection &connection, int channel, double phase) {
    return Check(session, connection, {Channel(channel), Argument::Value(VQ42XX_PHASE, phase)});
}

int CheckMainOut(vq42xx_session session, const Connection &connection, int channel, int output) {
    return Check(session, connection, {Channel(channel), Argument::Ranged(kOutput, output)});
}

int CheckArbSelect(vq42xx_session session, const Connection &connection, int channel, int index) {
    return Check(session, connection, {Channel(channel), Argument::Ranged(kIndex, index)});
}

// A setting the type does not send takes its code unchecked.
int CheckModulation(vq42xx_session session, const Connection &connection, int channel, int type,
                    double depth_or_phase_deviation, double frequency, double deviation_or_hop_frequency, int shape,
                    int source) {
    // An unknown type counts as on, but it is refused with -2 before any setting chosen by these
    // flags is reached.
    const bool on = type != VQ4210_MOD_OFF;
    const bool am = type == VQ4210_MOD_AM, pm = type == VQ4210_MOD_PM, fm = type == VQ4210_MOD_FM,
               fsk = type == VQ4210_MOD_FSK;
    // The keyed types, ASK and FSK, send no shape, so theirs goes unchecked.
    const bool keyed = type == VQ4210_MOD_ASK || fsk;
    // Two parameters change meaning with the type, and the quantity chosen for each follows it.
    // For FSK the depth and the shape pass unchecked, the fifth argument is held to the hop
    // frequency's range, and a bad one gives -5. With modulation off, only the channel and the
    // type can be refused.
    return Check(
        session, connection,
        {Channel(channel), Argument::Code(VQ42XX_CODES_MODULATION, "type", type),
         Argument::Value(pm ? VQ42XX_PM_DEVIATION : VQ42XX_MODULATION_DEPTH, depth_or_phase_deviation, am || pm),
         Argument::Value(VQ42XX_MODULATION_FREQUENCY, frequency, on),
         Argument::Value(fsk ? VQ42XX_HOP_FREQUENCY : VQ42XX_FM_DEVIATION, deviation_or_hop_frequency, fm || fsk),
         Argument::Code(VQ42XX_CODES_SHAPE, "shape", shape, on && !keyed),
         Argument::Code(VQ42XX_CODES_SOURCE, "source", source, on)});
}

int CheckSweep(vq42xx_session session, const Connection &connection, int channel, double start, double stop,
               double time, int source, int trigger_output, int law, int direction) {
    // Every setting is checked whatever the source or law, so the codes run straight from -1 for
    // the channel to -8 for the direction.
    return Check(
        session, connection,
        {Channel(channel), Argument::Value(VQ42XX_SWEEP_START, start), Argument::Value(VQ42XX_SWEEP_STOP, stop),
         Argument::Value(VQ42XX_SWEEP_TIME, time), Argument::Code(VQ42XX_CODES_SOURCE, "source", source),
         Argument::Ranged(kTriggerOutput, trigger_output), Argument::Code(VQ42XX_CODES_LAW, "law", law),
         Argument::Code(VQ42XX_CODES_DIRECTION, "direction", direction)});
}

// A gated burst sends no source, period, edge or cycles; an N-cycle burst no
// polarity.
int CheckBurst(vq42xx_session session, const Connection &connection, int channel, int burst_kind, double phase,
               int source, double period, int edge, int cycles, int polarity) {
    // An unknown kind is treated as not gated here, without effect, because the kind itself is
    // refused with -2 first.
    const bool gated = burst_kind == VQ4210_BURST_GATED;
    // The settings that the kind leaves out still use up their codes: for a gated burst a bad
    // polarity gives -8, although the source, period, edge and cycles before it were not looked
    // at.
    return Check(
        session, connection,
        {Channel(channel), Argument::Code(VQ42XX_CODES_BURST_KIND, "kind", burst_kind),
         Argument::Value(VQ42XX_BURST_PHASE, phase), Argument::Code(VQ42XX_CODES_SOURCE, "source", source, !gated),
         Argument::Value(VQ42XX_BURST_PERIOD, period, !gated), Argument::Code(VQ42XX_CODES_EDGE, "edge", edge, !gated),
         Argument::Value(VQ42XX_BURST_CYCLES, cycles, !gated),
         Argument::Code(VQ42XX_CODES_POLARITY, "polarity", polarity, gated)});
}

// A null name passes here, to be refused with the other null arguments.
int CheckArbStores(vq42xx_session session, const Connection &connection, int store, const char *name, double frequency,
                   double amplitude, double offset) {
    // There is no channel, so the store takes -1 and the name -2. The null test must stand before
    // IsStorableName, so that a null name is never handed to it.
    return Check(session, connection,
                 {Argument::Value(VQ42XX_STORE, store),
                  Argument::Holds(name == nullptr || arb::IsStorableName(name),
                                  "name refused: a store's name holds no comma, no control character and not "
                                  "the text WAVEDATA"),
                  Argument::Value(VQ42XX_FREQUENCY, frequency), Argument::Value(VQ42XX_AMPLITUDE, amplitude),
                  Argument::Value(VQ42XX_OFFSET, offset)});
}

// The duty is held to the range of the wave's duty cycle or symmetry, and for
// the waves that send none to 0..100, as by the 19 functions.
int CheckSendSetup(vq42xx_session session, const Connection &connection, int channel, int wave, double frequency,
                   double amplitude, double offset, double phase, double duty, int output) {
    // Both branches are existing objects of one type, so the reference names one of them without a
    // copy, and the address that Ranged keeps stays valid. A ramp takes the symmetry range, a
    // square or pulse the duty range, any other code 0..100; an unknown wave is refused as -2
    // before its duty at -7 is reached.
    const core::Quantity &duty_range = HasDutyCycle(wave) ? QuantityOf(DutyQuantity(wave)) : kUnsentDuty;
    return Check(
        session, connection,
        {Channel(channel), Wave(wave), Argument::Value(VQ42XX_FREQUENCY, frequency),
         Argument::Value(IsNoise(wave) ? VQ42XX_STDEV : VQ42XX_AMPLITUDE, amplitude),
         Argument::Value(IsNoise(wave) ? VQ42XX_MEAN : VQ42XX_OFFSET, offset), Argument::Value(VQ42XX_PHASE, phase),
         Argument::Ranged(duty_range, duty), Argument::Ranged(kOutput, output)});
}

}  // namespace vq::api
