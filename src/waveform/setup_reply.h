// The values of the setup read-back, taken out of the replies to the two
// setup queries. Free of I/O, so that it can be fuzzed on its own.
#pragma once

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

// Takes the waveform type and the values out of the reply to the basic
// waveform query. The reply is the text of `reply` up to its first zero byte,
// or all of it; nothing outside it is read. Values are read in the C locale,
// units behind them ignored.
void ReadWaveformReply(std::span<const char> reply, SetupValues &values);

// True when the reply to the output query contains "ON", in any case.
bool ReportsOutputOn(std::span<const char> reply);

}  // namespace vq::waveform
