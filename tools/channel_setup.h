// The basic setup of a channel as vq4210_Setup reads it back, and its display
// as a table or as JSON, showing the values that the channel's wave has.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vq::cli {

struct ChannelSetup {
    int channel = 1;  // 1 or 2
    int wave = 0;     // WaveType code
    double frequency = 0.0, amplitude = 0.0, offset = 0.0, phase = 0.0, duty = 0.0;
    int output = 0;  // SwitchState code
};

// The keys under which a wave shows its values; null where it has none. For
// noise the amplitude and offset are its standard deviation and mean, for a
// pulse the phase is its delay, for a ramp the duty is its symmetry.
struct WaveFields {
    const char *frequency, *amplitude, *offset, *phase, *duty;
    const char *phase_unit;
};

const WaveFields &FieldsOf(int wave);

// Reads back `channel` (1 or 2; `given` is how the user named it).
ChannelSetup ReadSetup(int channel, const std::string &given);

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view text);

void PrintSetupTable(std::ostream &out, const std::vector<ChannelSetup> &setups);
void PrintSetupJson(std::ostream &out, const std::vector<ChannelSetup> &setups);

}  // namespace vq::cli
