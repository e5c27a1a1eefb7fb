// The single-setting operations of the basic waveform, and the output switch.
#include "core/commands.h"
#include "waveform/waveform.h"

namespace vq::waveform {
namespace {

using namespace core;

// Runs `checks`, then sets the basic-waveform value named `key` on `channel`.
ViStatus SendBasicValue(Connection &connection, std::initializer_list<Check> checks, int channel, const char *key,
                        double value) {
    return connection.SendChecked(checks, commands::kBasicValue, {ChannelNumber(channel), key, value});
}

}  // namespace

ViStatus SendOutputState(Connection &connection, std::initializer_list<Check> checks, int channel, int state) {
    return connection.SendChecked(checks, commands::kOutput,
                                  {ChannelNumber(channel), Keyword(kSwitchStateKeywords, state)});
}

}  // namespace vq::waveform

namespace vq {

using namespace core;
using namespace waveform;

ViStatus Connection::ConfigMain(int channel, int func) {
    return SendChecked({Channel(channel), WaveTypeCode(func)}, commands::kWaveType,
                       {ChannelNumber(channel), Keyword(kWaveTypeKeywords, func)});
}

ViStatus Connection::MainFreq(int channel, double frequency) {
    return SendBasicValue(*this, {Channel(channel), Frequency(frequency, max_frequency())}, channel, "FRQ",
                          frequency);
}

ViStatus Connection::MainAmplitude(int channel, int wave, double amplitude) {
    return SendBasicValue(*this, {Channel(channel), Amplitude(wave, amplitude)}, channel, AmplitudeKey(wave),
                          amplitude);
}

ViStatus Connection::MainOffset(int channel, int wave, double offset) {
    return SendBasicValue(*this, {Channel(channel), Offset(offset)}, channel, OffsetKey(wave), offset);
}

ViStatus Connection::MainSym(int channel, int wave, double symmetry) {
    return SendBasicValue(*this, {Channel(channel), DutyCycleWave(wave), Check::Real(symmetry, 20.0, 80.0)}, channel,
                          DutyCycleKey(wave), symmetry);
}

ViStatus Connection::MainPhase(int channel, double phase) {
    return SendBasicValue(*this, {Channel(channel), Phase(phase)}, channel, "PHSE", phase);
}

ViStatus Connection::MainOut(int channel, int output) {
    return SendOutputState(*this, {Channel(channel), SwitchStateCode(output)}, channel, output);
}

}  // namespace vq
