// The modes of a channel as this session last sent them (the instrument
// answers no query for them): one read-only attribute per mode and setting,
// chN_<mode>_<key>. A mode's state is unknown until the session sends it,
// off, or on; its settings have a value only while it is on and only those
// its kind sends (the depth of an AM modulation, the cycles of an N-cycle
// burst, ...).
#pragma once

#include <tango.h>

#include <array>

#include "vq42xx.h"

namespace vq::tango {

struct ModeField {
    const char *name;  // the attribute's name behind "chN_"
    long type;         // DEV_ENUM, DEV_DOUBLE, DEV_LONG or DEV_BOOLEAN
    int code_set;      // the enum's labels, enum vq42xx_code_set; -1 for the others
    const char *unit;
    const char *text;
};

inline constexpr std::size_t kModeFields = 24;
extern const std::array<ModeField, kModeFields> kModeAttributes;

// One mode setting as an attribute shows it.
struct ModeShown {
    Tango::DevShort code = 0;
    Tango::DevDouble real = 0.0;
    Tango::DevLong whole = 0;
    Tango::DevBoolean flag = false;
    bool valid = false;
};
using ModesShown = std::array<ModeShown, kModeFields>;

// What each mode attribute shows of `modes`, by kModeAttributes.
ModesShown ShowModes(const struct vq42xx_modes &modes);

}  // namespace vq::tango
