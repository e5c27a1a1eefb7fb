// The settings the program sends, from the text the user typed: the
// conversions with the messages that refuse them, which settings each wave
// and each mode has, and the operations that send them. The command line and
// the panel both take their settings through here, so that they check and
// refuse alike. Every Check function throws a Refusal before anything is
// sent; the Send functions check what depends on the model, then send.
#pragma once

#include <initializer_list>
#include <string>

#include "front/names.h"
#include "front/outcome.h"
#include "front/value_limits.h"
#include "vq42xx.h"

namespace vq::front {

// A real value and the limit it was checked against before the model was
// known; `given` is null for a value nobody gave (then it is not sent).
struct Real {
    const Given *given;
    double value;
    const Limit *limit;
    int wave = -1;  // the wave whose range it has; -1 for any
};

// The conversions; each throws a Refusal that names the setting and says why.
double Number(const Given &given, const char *unit);  // syntax only, for values whose limit depends on others
// Number, and `limit` as far as it can be checked without a model.
Real Quantity(const Given &given, const char *unit, const Limit &limit);
int Integer(const Given &given, const Limit &limit);
int Choice(const Given &given, Names names);  // the code of the name, in any letter case
// An output switched on or off, by a switch name, true or false, 1 or 0, in
// any letter case.
int Switch(const Given &given);

// The unit of amplitudes: peak to peak, also written "V".
inline constexpr const char *kAmplitudeUnit = "Vpp";

// Checks each of `reals` whose range ends at the ceiling of `model`.
void CheckModel(std::initializer_list<const Real *> reals, const Model &model);

// The values of a channel's basic waveform as given; null where not given.
// Noise takes its standard deviation and mean, a ramp its symmetry, also as
// the amplitude, offset and duty, their spellings of 1.0.
struct WaveGiven {
    const Given *freq, *amp, *offset, *phase, *delay, *duty;
    const Given *symmetry = nullptr, *stdev = nullptr, *mean = nullptr;
};

struct WaveValues {
    Real freq, amp, offset, phase, delay, duty;
};

// Checks that every value given is a number in its unit, and that no value
// is given under two names (--stdev and --amplitude).
void CheckWaveNumbers(const WaveGiven &given);

// Refuses a value given that `wave` has not; `whose` names the wave as the
// message starts its reason: "a sine" or "channel 2 plays a sine, which".
void RefuseWhatTheWaveLacks(const WaveGiven &given, int wave, const std::string &whose);

// Converts and checks every value given with the ranges of `wave` and, when
// known, `model`.
WaveValues CheckWaveValues(const WaveGiven &given, int wave, const Model *model);

// The pulse delay.
void SendDelay(vq42xx_session session, int channel, const Real &delay);

// Single settings of a channel's basic waveform, each sent with its own
// operation; null where not given.
struct ChannelChange {
    const Given *wave;
    WaveGiven values;
    const Given *output;
};

struct CheckedChange {
    ChannelChange change;
    int wave;    // the code given, else -1
    int output;  // the code given, else -1
};

// Checks the names and the syntax of the numbers.
CheckedChange CheckChange(const ChannelChange &change);

// Checks the values against the ranges of the wave (without a wave given,
// the channel's, read back first, since the wave decides what the values
// mean) and of `model`, then sends the wave, frequency, amplitude, offset,
// phase, delay, duty and output given, in that order. Returns the values sent.
WaveValues SendChange(vq42xx_session session, const Model &model, int channel, const CheckedChange &checked);

// The defaults of the modes' settings, for a setting not given: the session
// API's for the quantities, the program's own for the names.
namespace defaults {
inline const std::string kDepth = DefaultOf(VQ42XX_MODULATION_DEPTH),
                         kModulatingFrequency = DefaultOf(VQ42XX_MODULATION_FREQUENCY),
                         kDeviation = DefaultOf(VQ42XX_FM_DEVIATION), kHop = DefaultOf(VQ42XX_HOP_FREQUENCY);
inline const std::string kSweepStart = DefaultOf(VQ42XX_SWEEP_START), kSweepStop = DefaultOf(VQ42XX_SWEEP_STOP),
                         kSweepTime = DefaultOf(VQ42XX_SWEEP_TIME);
inline const std::string kStoreFrequency = DefaultOf(VQ42XX_FREQUENCY), kStoreAmplitude = DefaultOf(VQ42XX_AMPLITUDE),
                         kStoreOffset = DefaultOf(VQ42XX_OFFSET);
inline const std::string kStartPhase = DefaultOf(VQ42XX_BURST_PHASE), kBurstPeriod = DefaultOf(VQ42XX_BURST_PERIOD),
                         kCycles = DefaultOf(VQ42XX_BURST_CYCLES);
inline constexpr const char *kShape = "sine", *kSource = "internal", *kTriggerOutput = "off", *kLaw = "linear",
                            *kDirection = "up", *kEdge = "off", *kPolarity = "positive";
}  // namespace defaults

// The settings of a modulation as given; null where not given.
struct ModulationGiven {
    const Given *depth, *freq, *deviation, *hop, *shape, *source;
};

struct ModulationCall {
    int func;
    Real arg, freq_a, freq_b;
    int shape, source;
};

// `type` names the modulation; a setting given that it does not use is refused.
ModulationCall CheckModulation(const Given &type, const ModulationGiven &given);
void SendModulation(vq42xx_session session, const Model &model, int channel, const ModulationCall &call);

struct SweepGiven {
    const Given *start, *stop, *time, *source, *trigger_output, *law, *direction;
};

struct SweepCall {
    Real start, stop, time;
    int source, trigger_output, law, direction;
};

SweepCall CheckSweep(const SweepGiven &given);
void SendSweep(vq42xx_session session, const Model &model, int channel, const SweepCall &call);

struct BurstGiven {
    const Given *phase, *period, *source, *edge, *cycles, *polarity;
};

struct BurstCall {
    int kind;
    Real phase, period;
    int source, edge, cycles, polarity;
};

// `kind` names the burst; a setting given that it does not use is refused.
BurstCall CheckBurst(const Given &kind, const BurstGiven &given);
void SendBurst(vq42xx_session session, int channel, const BurstCall &call);

// Fires the manual trigger of `mode`, a code of kTriggerNames.
void SendTrigger(vq42xx_session session, int channel, int mode);

}  // namespace vq::front
