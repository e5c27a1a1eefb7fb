// The modulation, sweep and burst operations, and what they share beyond the
// driver's spine.
#pragma once

#include <array>
#include <cstddef>

#include "core/checks.h"
#include "core/connection.h"
#include "vq4210-4220-codes.h"
#include "vq42xx.h"

namespace vq::modes {

// A mode's record in `state` (a VQ42XX_MODE_* state), its settings 0.
template <typename Record>
constexpr Record InState(int state) {
    Record record{};
    record.state = state;
    return record;
}

// Keeps `sent` as a mode's record (Connection::sent_modes) once its command
// went out; a failed write leaves the mode unknown.
template <typename Record>
void Remember(Record &record, ViStatus status, const Record &sent) {
    record = status >= visa::VI_SUCCESS ? sent : InState<Record>(VQ42XX_MODE_UNKNOWN);
}

// The check of a code-set argument: its code must index `table`. An argument
// that the chosen command does not use passes whatever it holds.
template <std::size_t N>
constexpr core::Check InTable(const std::array<const char *, N> &table, int code, bool used = true) {
    static_assert(N > 0);
    return core::Check::Int(used ? code : 0, 0, static_cast<int>(table.size()) - 1);
}

// The operations, on `channel` (0 or 1), with the codes of
// vq4210-4220-codes.h. Each runs its argument checks (core::CheckArguments) and
// sends nothing when one fails; an argument that the chosen command does not
// send is not checked.

// Each of the mode commands is recorded in the connection's sent_modes.

// modulation.cpp: switched off (`type` VQ4210_MOD_OFF), or on with one type
// and its settings. `depth_or_phase_deviation` is the AM depth or the PM
// deviation, `deviation_or_hop_frequency` the FM deviation or the FSK hop
// frequency; `frequency` is that of the modulating waveform, or the ASK and
// FSK keying frequency.
ViStatus SetModulation(Connection &connection, int channel, int type, double depth_or_phase_deviation, double frequency,
                       double deviation_or_hop_frequency, int shape, int source);

// sweep_burst.cpp: a sweep or a burst switched on with its settings, or off
// ("STATE,OFF", the on command's state pair alone), and the manual triggers. `trigger_output` switches the sweep's
// trigger output; `period` is the N-cycle burst's period, which a gated burst does not send, as it sends `polarity`
// alone of the N-cycle burst's settings.
ViStatus SetSweep(Connection &connection, int channel, double start, double stop, double time, int source,
                  int trigger_output, int law, int direction);
ViStatus SetBurst(Connection &connection, int channel, int burst_kind, double phase, int source, double period,
                  int edge, int cycles, int polarity);
ViStatus SweepOff(Connection &connection, int channel);
ViStatus BurstOff(Connection &connection, int channel);
ViStatus TrigSweep(Connection &connection, int channel);
ViStatus TrigBurst(Connection &connection, int channel);

}  // namespace vq::modes
