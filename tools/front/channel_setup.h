// The basic setup of a channel as the session API reads it back, which of
// its values the channel's wave has, and its display as a table.
#pragma once

#include <ostream>
#include <vector>

#include "vq42xx.h"

namespace vq::front {

struct ChannelSetup {
    int channel = 1;  // 1 or 2
    int wave = 0;     // WaveType code
    double frequency = 0.0, amplitude = 0.0, offset = 0.0, phase = 0.0, duty = 0.0;
    int output = 0;  // SwitchState code
};

// The names under which a wave shows its values in the table; null where it
// has none. For noise the amplitude and offset are its standard deviation
// and mean, for a pulse the phase is its delay, for a ramp the duty is its
// symmetry.
struct WaveFields {
    const char *frequency, *amplitude, *offset, *phase, *duty;
    const char *phase_unit;
};

const WaveFields &FieldsOf(int wave);

// A channel's read-back in full: each setting of its wave in its own field,
// and which of them the wave has (vq42xx_read_channel).
struct ChannelReadback {
    int channel = 1;  // 1 or 2
    struct vq42xx_channel values {};
};

// Reads back `channel` (1 or 2) of `session`; throws a Failure when the
// instrument fails.
ChannelReadback ReadChannel(vq42xx_session session, int channel);

// The read-back in the table's columns, where each wave's own settings
// stand in the columns they share (a pulse's delay under the phase).
ChannelSetup InColumns(const ChannelReadback &readback);

void PrintSetupTable(std::ostream &out, const std::vector<ChannelSetup> &setups);

}  // namespace vq::front
