// What a status of the session API means to the device: a refused value, or
// a fault that leaves the instrument unreachable until Init, and the texts a
// Tango client sees for it.
#pragma once

#include <string>

#include "vq42xx.h"

namespace vq::tango {

// The reason (a short name) and the description of a status, as a DevFailed
// carries them.
struct StatusTexts {
    const char *reason;
    std::string description;
};

// An argument code: the operation refused a value and sent nothing.
constexpr bool IsRefusal(int status) { return status < 0 && status >= -8; }

// A status that leaves the device in FAULT: an error that is no refusal.
constexpr bool IsFault(int status) { return status < 0 && !IsRefusal(status); }

// The texts of `status` as the session API gives them for `session`: for a
// refusal the one it met last on this thread, with the range and the model.
StatusTexts TextsOf(vq42xx_session session, int status);

// Why the instrument cannot be used after `status`, in a few words that
// start the device's status: "No instrument", "Locked", "Lost", ...
const char *FaultCause(int status);

}  // namespace vq::tango
