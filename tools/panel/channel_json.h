// A channel as the panel's API gives it: its read-back, in one shape with
// what a request sends, and its modes as this session last sent them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "vq42xx.h"

namespace vq::panel {

// Keys in the order they are written.
using json = nlohmann::ordered_json;

// A setting of a wave: its key and its VQ42XX_HAS_* bit.
struct WaveSetting {
    const char *key;
    unsigned bit;
};

// Every setting a wave may have, in the order a channel shows them.
inline constexpr WaveSetting kWaveSettings[] = {
    {"frequency", VQ42XX_HAS_FREQUENCY}, {"amplitude", VQ42XX_HAS_AMPLITUDE}, {"offset", VQ42XX_HAS_OFFSET},
    {"phase", VQ42XX_HAS_PHASE},         {"duty", VQ42XX_HAS_DUTY},           {"symmetry", VQ42XX_HAS_SYMMETRY},
    {"delay", VQ42XX_HAS_DELAY},         {"stdev", VQ42XX_HAS_STDEV},         {"mean", VQ42XX_HAS_MEAN},
};

std::string Lowered(std::string text);

// {"channel":1,"wave":"square","frequency":...,"duty":...,"output":true}:
// the settings the read-back gave, and no others; `channel` counts from 1.
json ChannelJson(int channel, const struct vq42xx_channel &readback);

// {"source":"sent","modulation":{"state":"on","type":"fm",...},"sweep":
// {"state":"off"},"burst":{"state":"unknown"}}: the settings of a mode
// that is on, those its kind has.
json ModesJson(const struct vq42xx_modes &modes);

}  // namespace vq::panel
