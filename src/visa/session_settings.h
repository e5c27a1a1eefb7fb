// What the backends that run their own sessions share: the session attributes
// that shape reads and writes, the buffer calls of a backend that has no
// formatted-I/O buffers (its reads and writes go to the device directly), and
// the guard of their operations.
#pragma once

#include <new>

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

// Runs one operation of a backend's table so that no exception leaves the
// backend: memory running out ends it with VI_ERROR_ALLOC, anything else with
// VI_ERROR_SYSTEM_ERROR. `Guarded<Read>` takes Read's parameters.
template <auto kOperation, typename... Args>
ViStatus Guarded(Args... args) noexcept {
    try {
        return kOperation(args...);
    } catch (const std::bad_alloc &) {
        return VI_ERROR_ALLOC;
    } catch (...) {
        return VI_ERROR_SYSTEM_ERROR;
    }
}

}  // namespace vq::visa
