// The complete setup write: the whole basic waveform in one command, then,
// after a pause, the output state.
#include "core/commands.h"
#include "platform/timing.h"
#include "waveform/waveform.h"

namespace vq::waveform {
namespace {

constexpr double kPauseBeforeOutputSeconds = 0.5;

}  // namespace

using namespace core;

ViStatus SendSetup(Connection &connection, int channel, int wave, double frequency, double amplitude, double offset,
                   double phase, double duty, int output) {
    if (const ViStatus refused =
            CheckArguments({Channel(channel), WaveTypeCode(wave), Frequency(frequency, connection.max_frequency()),
                            Amplitude(wave, amplitude), Offset(offset), Phase(phase), Check::Real(duty, 0.0, 100.0),
                            SwitchStateCode(output)});
        refused != 0) {
        return refused;
    }
    // Types without a duty cycle end with the phase and no carriage return.
    Command setup(commands::kSetupType, {ChannelNumber(channel), Keyword(kWaveTypeKeywords, wave)});
    setup.Format(commands::kSetupValue, {setup.text(), "FRQ", frequency});
    setup.Format(commands::kSetupValue, {setup.text(), AmplitudeKey(wave), amplitude});
    setup.Format(commands::kSetupValue, {setup.text(), OffsetKey(wave), offset});
    setup.Format(commands::kSetupValue, {setup.text(), "PHSE", phase});
    if (HasDutyCycle(wave)) setup.Format(commands::kSetupLastValue, {setup.text(), DutyCycleKey(wave), duty});
    const ViStatus setup_status = connection.Write(setup);

    // The output command follows whatever the setup write returned; a failed
    // setup write stays the result.
    timing::Delay(kPauseBeforeOutputSeconds);
    return FirstError(setup_status, SendOutputState(connection, {}, channel, output));
}

}  // namespace vq::waveform
