// The single-setting operations of the basic waveform, and the output switch.
#include "core/commands.h"
#include "core/operation.h"
#include "waveform/waveform.h"

namespace vq::waveform {
namespace {

using namespace core;

// Runs `checks`, then sets the basic-waveform value named `key` on `channel`.
ViStatus SendBasicValue(Connection &connection, std::initializer_list<Check> checks, int channel, const char *key,
                        double value) {
    // The arguments, including any key the caller looked up, are evaluated before SendChecked runs
    // the checks, so the lookups see values not yet checked.
    return SendChecked(connection, checks, commands::kBasicValue, {ChannelNumber(channel), key, value});
}

}  // namespace

using namespace core;

// Takes its checks from the caller and has external linkage, unlike SendBasicValue, so other code
// can send the switch command under checks of its own.
ViStatus SendOutputState(Connection &connection, std::initializer_list<Check> checks, int channel, int state) {
    return SendChecked(connection, checks, commands::kOutput,
                       {ChannelNumber(channel), Keyword(kSwitchStateKeywords, state)});
}

// Sends the wave type as a keyword looked up from its code, with a command of its own instead of a
// key and value.
ViStatus ConfigMain(Connection &connection, int channel, int wave) {
    return SendChecked(connection, {Channel(channel), WaveTypeCode(wave)}, commands::kWaveType,
                       {ChannelNumber(channel), Keyword(kWaveTypeKeywords, wave)});
}

// The upper limit comes from the connection, so the same frequency may pass on one connection and
// be refused on another.
ViStatus MainFreq(Connection &connection, int channel, double frequency) {
    return SendBasicValue(connection, {Channel(channel), Frequency(frequency, connection.max_frequency())}, channel,
                          "FRQ", frequency);
}

// The wave is not sent: it selects the limits for the amplitude and the key it goes under.
ViStatus MainAmplitude(Connection &connection, int channel, int wave, double amplitude) {
    return SendBasicValue(connection, {Channel(channel), Amplitude(wave, amplitude)}, channel, AmplitudeKey(wave),
                          amplitude);
}

// Here the wave only picks the key; the check looks at the offset alone.
ViStatus MainOffset(Connection &connection, int channel, int wave, double offset) {
    return SendBasicValue(connection, {Channel(channel), Offset(offset)}, channel, OffsetKey(wave), offset);
}

// The wave has a check of its own here, besides the one on the duty value.
ViStatus MainSym(Connection &connection, int channel, int wave, double duty) {
    return SendBasicValue(connection, {Channel(channel), DutyCycleWave(wave), DutyCycle(duty)}, channel,
                          DutyCycleKey(wave), duty);
}

ViStatus MainPhase(Connection &connection, int channel, double phase) {
    return SendBasicValue(connection, {Channel(channel), Phase(phase)}, channel, "PHSE", phase);
}

ViStatus SetDelay(Connection &connection, int channel, double delay) {
    return SendBasicValue(connection, {Channel(channel), Delay(delay)}, channel, "DLY", delay);
}

// Adds the channel and state checks that SendOutputState leaves to its caller.
ViStatus MainOut(Connection &connection, int channel, int output) {
    return SendOutputState(connection, {Channel(channel), SwitchStateCode(output)}, channel, output);
}

}  // namespace vq::waveform
