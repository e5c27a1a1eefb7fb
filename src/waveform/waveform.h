// The basic-waveform operations: the single settings, the output switch and
// the complete setup written and read back; and what they share, the argument
// checks, whose limits partly depend on the waveform type, and the keys that
// the type selects.
#pragma once

#include <initializer_list>

#include "core/checks.h"
#include "core/connection.h"
#include "core/ranges.h"
#include "vq4210-4220-codes.h"
#include "waveform/setup_reply.h"

namespace vq::waveform {

constexpr bool IsNoise(int wave) { return wave == VQ4210_WAVE_NOISE; }

// Square, ramp and pulse carry a duty cycle (for the ramp: its symmetry).
constexpr int kFirstDutyCycleWave = VQ4210_WAVE_SQUARE, kLastDutyCycleWave = VQ4210_WAVE_PULSE;
constexpr bool HasDutyCycle(int wave) { return wave >= kFirstDutyCycleWave && wave <= kLastDutyCycleWave; }
constexpr core::Check DutyCycleWave(int wave) {
    return core::Check::Int(wave, kFirstDutyCycleWave, kLastDutyCycleWave);
}

constexpr core::Check WaveTypeCode(int wave) { return core::Check::Int(wave, VQ4210_WAVE_SINE, VQ4210_WAVE_DC); }
constexpr core::Check SwitchStateCode(int state) { return core::Check::Int(state, VQ4210_OFF, VQ4210_ON); }

// 1e-6 Hz up to the ceiling of the identified model; nothing passes before one is.
constexpr core::Check Frequency(double frequency, double ceiling) {
    return core::Check::Real(frequency, core::kMinFrequency, ceiling);
}

// The amplitude, or for noise the standard deviation, which may go lower.
constexpr core::Check Amplitude(int wave, double amplitude) {
    return core::Check::Real(amplitude, IsNoise(wave) ? core::kMinStdev : core::kMinAmplitude, core::kMaxAmplitude);
}

constexpr core::Check Offset(double offset) { return core::Check::Real(offset, -core::kMaxOffset, core::kMaxOffset); }
constexpr core::Check Phase(double phase) { return core::Check::Real(phase, 0.0, core::kMaxPhase); }
constexpr core::Check DutyCycle(double duty) { return core::Check::Real(duty, core::kMinDuty, core::kMaxDuty); }
// The pulse delay, seconds.
constexpr core::Check Delay(double delay) { return core::Check::Real(delay, 0.0, core::kMaxDelay); }

constexpr const char *AmplitudeKey(int wave) { return IsNoise(wave) ? "STDEV" : "AMP"; }
constexpr const char *OffsetKey(int wave) { return IsNoise(wave) ? "MEAN" : "OFST"; }
constexpr const char *DutyCycleKey(int wave) { return wave == VQ4210_WAVE_RAMP ? "SYM" : "DUTY"; }

// Runs `checks`, then switches the output of `channel` to `state`.
ViStatus SendOutputState(Connection &connection, std::initializer_list<core::Check> checks, int channel, int state);

// The operations, on `channel` (0 or 1). Each runs its argument checks
// (core::CheckArguments) and sends nothing when one fails.

// settings.cpp: one setting each; `wave` chooses the key (the standard
// deviation and mean of noise, the symmetry of a ramp).
ViStatus ConfigMain(Connection &connection, int channel, int wave);
ViStatus MainFreq(Connection &connection, int channel, double frequency);
ViStatus MainAmplitude(Connection &connection, int channel, int wave, double amplitude);
ViStatus MainOffset(Connection &connection, int channel, int wave, double offset);
ViStatus MainSym(Connection &connection, int channel, int wave, double duty);
ViStatus MainPhase(Connection &connection, int channel, double phase);
ViStatus MainOut(Connection &connection, int channel, int output);
// The pulse delay, "DLY".
ViStatus SetDelay(Connection &connection, int channel, double delay);

// setup_write.cpp: the whole basic waveform in one command, then the output.
ViStatus SendSetup(Connection &connection, int channel, int wave, double frequency, double amplitude, double offset,
                   double phase, double duty, int output);

// setup_read.cpp: the two queries of a read-back and their replies parsed.
struct ReadBackResult {
    ViStatus status = visa::VI_SUCCESS;  // the first error of the exchanges, else the output query's read status
    bool answered = false;               // both queries got a reply of their own
    BasicKeys keys;
    bool output_on = false;
};
// `channel` checked by the caller.
ReadBackResult ReadBack(Connection &connection, int channel);

// The basic waveform and the output read back; the outputs
// are written once the checks have passed, a null one giving
// VI_ERROR_INV_PARAMETER.
ViStatus Setup(Connection &connection, int channel, int *wave, double *frequency, double *amplitude, double *offset,
               double *phase, double *duty, int *output);

}  // namespace vq::waveform
