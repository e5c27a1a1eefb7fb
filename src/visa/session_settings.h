// What the backends that run their own sessions share: the session attributes
// that shape reads and writes, and the buffer calls of a backend that has no
// formatted-I/O buffers (its reads and writes go to the device directly).
#pragma once

#include "visa/visa.h"

namespace vq::visa {

// The session attributes that shape reads and writes, at VISA's defaults.
struct SessionSettings {
    ViUInt32 timeout_ms = 2000;
    unsigned char termchar = '\n';
    bool termchar_enabled = false;
    bool suppress_end = false;
    bool send_end = true;

    // Sets one attribute of a session. The buffer modes are accepted and kept
    // nowhere. An attribute of no session: VI_ERROR_NSUP_ATTR; a value the
    // attribute cannot take: VI_ERROR_NSUP_ATTR_STATE.
    ViStatus Set(ViAttr attr, ViAttrState value);
};

// The mask of viSetBuf: accepted when it names buffers and nothing else.
ViStatus CheckSetBufMask(ViUInt16 mask);

// The mask of viFlush: accepted when it names buffers and nothing else.
ViStatus CheckFlushMask(ViUInt16 mask);

}  // namespace vq::visa
