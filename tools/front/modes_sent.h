// The modes of a channel as this session last sent them (the instrument
// answers no query for them): for the table of show and as JSON.
#pragma once

#include <string>
#include <vector>

#include "vq42xx.h"

namespace vq::front {

// Reads what `session` last sent `channel` (1 or 2); throws a Failure when
// the session API refuses.
struct vq42xx_modes ReadModes(vq42xx_session session, int channel);

// {"source":"sent","modulation":{"state":"on","type":"fm",...},"sweep":
// {"state":"off"},"burst":{"state":"unknown"}}: each mode's state and, when
// on, the settings its kind sends, under the vocabulary's keys.
std::string ModesJson(const struct vq42xx_modes &modes);

// One line a mode that was sent: "sweep on (as sent): 1 kHz to 10 kHz in
// 1 s, linear, up, source internal, trigger output off", "burst off (as
// sent)"; then one for those not sent: "modulation and burst unknown (nothing
// sent by this session)".
std::vector<std::string> ModesLines(const struct vq42xx_modes &modes);

}  // namespace vq::front
