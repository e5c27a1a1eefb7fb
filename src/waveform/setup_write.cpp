// The complete setup write: the whole basic waveform in one command, then,
// after a pause, the output state.
#include "platform/timing.h"
#include "waveform/waveform.h"

namespace {

constexpr double kPauseBeforeOutputSeconds = 0.5;

}  // namespace

using namespace vq::core;
using namespace vq::waveform;

int VQ4210_CALL vq4210_SendSetup(int channel, int func, double freq, double ampl, double offset, double phase,
                                 double duty, int state) {
    if (!CheckArguments({Channel(channel), WaveTypeCode(func), Frequency(freq), Amplitude(func, ampl), Offset(offset),
                         Phase(phase), Check::Real(duty, 0.0, 100.0), SwitchStateCode(state)})) {
        return lastStatus;
    }
    // Types without a duty cycle end with the phase and no carriage return.
    Command setup;
    setup.Format("C%i:BSWV WVTP,%s", {ChannelNumber(channel), Keyword(kWaveTypeKeywords, func)});
    setup.Format("%s,FRQ,%f", {setup.text(), freq});
    setup.Format("%s,%s,%f", {setup.text(), AmplitudeKey(func), ampl});
    setup.Format("%s,%s,%f", {setup.text(), OffsetKey(func), offset});
    setup.Format("%s,PHSE,%f", {setup.text(), phase});
    if (HasDutyCycle(func)) setup.Format("%s,%s,%f\r", {setup.text(), DutyCycleKey(func), duty});
    const ViStatus setup_status = setup.Send();

    // The output command follows whatever the setup write returned; a failed
    // setup write stays the result.
    vq::timing::Delay(kPauseBeforeOutputSeconds);
    lastStatus = FirstError(setup_status, SendOutputState({}, channel, state));
    return lastStatus;
}
