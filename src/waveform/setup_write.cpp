// The complete setup write: the whole basic waveform in one command, then,
// after a pause, the output state.
#include "core/commands.h"
#include "platform/timing.h"
#include "waveform/waveform.h"

namespace vq {
namespace {

constexpr double kPauseBeforeOutputSeconds = 0.5;

}  // namespace

using namespace core;
using namespace waveform;

ViStatus Connection::SendSetup(int channel, int func, double freq, double ampl, double offset, double phase,
                               double duty, int state) {
    if (const ViStatus refused = CheckArguments({Channel(channel), WaveTypeCode(func), Frequency(freq, max_frequency()),
                                                 Amplitude(func, ampl), Offset(offset), Phase(phase),
                                                 Check::Real(duty, 0.0, 100.0), SwitchStateCode(state)});
        refused != 0) {
        return refused;
    }
    // Types without a duty cycle end with the phase and no carriage return.
    Command setup(commands::kSetupType, {ChannelNumber(channel), Keyword(kWaveTypeKeywords, func)});
    setup.Format(commands::kSetupValue, {setup.text(), "FRQ", freq});
    setup.Format(commands::kSetupValue, {setup.text(), AmplitudeKey(func), ampl});
    setup.Format(commands::kSetupValue, {setup.text(), OffsetKey(func), offset});
    setup.Format(commands::kSetupValue, {setup.text(), "PHSE", phase});
    if (HasDutyCycle(func)) setup.Format(commands::kSetupLastValue, {setup.text(), DutyCycleKey(func), duty});
    const ViStatus setup_status = Write(setup);

    // The output command follows whatever the setup write returned; a failed
    // setup write stays the result.
    timing::Delay(kPauseBeforeOutputSeconds);
    return FirstError(setup_status, SendOutputState(*this, {}, channel, state));
}

}  // namespace vq
