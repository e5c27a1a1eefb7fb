// The single-setting commands of the basic waveform, and the output switch.
#include "waveform/waveform.h"

namespace vq::waveform {
namespace {

// Runs `checks`, then sets the basic-waveform value named `key` on `channel`.
core::ViStatus SendBasicValue(std::initializer_list<core::Check> checks, int channel, const char *key, double value) {
    return core::SendChecked(checks, "C%i:BSWV %s,%f\r", {core::ChannelNumber(channel), key, value});
}

}  // namespace

core::ViStatus SendOutputState(std::initializer_list<core::Check> checks, int channel, int state) {
    return core::SendChecked(checks, "C%i:OUTP %s\r",
                             {core::ChannelNumber(channel), core::Keyword(core::kSwitchStateKeywords, state)});
}

}  // namespace vq::waveform

using namespace vq::core;
using namespace vq::waveform;

int VQ4210_CALL vq4210_ConfigMain(int channel, int func) {
    return SendChecked({Channel(channel), WaveTypeCode(func)}, "C%i:BSWV WVTP,%s\r",
                       {ChannelNumber(channel), Keyword(kWaveTypeKeywords, func)});
}

int VQ4210_CALL vq4210_MainFreq(int channel, double frequency) {
    return SendBasicValue({Channel(channel), Frequency(frequency)}, channel, "FRQ", frequency);
}

int VQ4210_CALL vq4210_MainAmplitude(int channel, int wave, double amplitude) {
    return SendBasicValue({Channel(channel), Amplitude(wave, amplitude)}, channel, AmplitudeKey(wave), amplitude);
}

int VQ4210_CALL vq4210_MainOffset(int channel, int wave, double offset) {
    return SendBasicValue({Channel(channel), Offset(offset)}, channel, OffsetKey(wave), offset);
}

int VQ4210_CALL vq4210_MainSym(int channel, int wave, double symetry) {
    return SendBasicValue({Channel(channel), DutyCycleWave(wave), Check::Real(symetry, 20.0, 80.0)}, channel,
                          DutyCycleKey(wave), symetry);
}

int VQ4210_CALL vq4210_MainPhase(int channel, double phase) {
    return SendBasicValue({Channel(channel), Phase(phase)}, channel, "PHSE", phase);
}

int VQ4210_CALL vq4210_MainOut(int channel, int output) {
    return SendOutputState({Channel(channel), SwitchStateCode(output)}, channel, output);
}
