// The values of the setup read-back, taken out of the replies to the two
// setup queries. Free of I/O, so that it can be fuzzed on its own.
#pragma once

#include <optional>
#include <span>

namespace vq::waveform {

// What a read-back yields; a key missing from the replies leaves its initial value.
struct SetupValues {
    int function = 0;  // WaveType code; 0 also when the type is missing or unknown
    double freq = 0.0;
    double ampl = 0.0;    // for noise also the standard deviation
    double offset = 0.0;  // for noise also the mean
    double phase = 0.0;   // for a pulse also the delay
    double duty = 0.0;    // for a ramp also the symmetry
    int state = 0;        // SwitchState code

    bool operator==(const SetupValues &) const = default;
};

// Each key of the reply to the basic waveform query with the number behind
// it, as read: nullopt where the key is missing or holds no number.
struct BasicKeys {
    int wave = -1;  // WaveType code of the WVTP keyword; -1 when missing or unknown
    std::optional<double> frequency, amplitude, offset, phase, duty, symmetry, delay, stdev, mean;

    bool operator==(const BasicKeys &) const = default;
};

// Reads every key of the reply (the text of `reply` up to its first zero
// byte, or all of it; nothing outside it is read), letter case ignored: the
// type is the first of the WaveType keywords that lies in the 7 characters
// behind the first "WVTP,"; every other key's number stands behind the
// first occurrence of "KEY," (FRQ, AMP, OFST, PHSE, DUTY, SYM, DLY, STDEV,
// MEAN), AMP looked for only from FRQ on, so that the letters inside "RAMP"
// are not taken for it; numbers in the C locale, units behind them ignored.
BasicKeys ReadBasicKeys(std::span<const char> reply);

// The keys as the values of vq4210_Setup take them: a known type takes its
// own keys (the symmetry of a ramp, the delay of a pulse, the standard
// deviation and mean of noise) into the shared values, then the common keys
// (FRQ, AMP, OFST, PHSE, DUTY) come and win. A missing key leaves its value.
void TakeWaveformKeys(const BasicKeys &keys, SetupValues &values);

// Takes the waveform type and the values out of the reply to the basic
// waveform query. The reply is the text of `reply` up to its first zero byte,
// or all of it; nothing outside it is read. Values are read in the C locale,
// units behind them ignored.
void ReadWaveformReply(std::span<const char> reply, SetupValues &values);

// True when the reply to the output query contains "ON", in any case.
bool ReportsOutputOn(std::span<const char> reply);

}  // namespace vq::waveform
