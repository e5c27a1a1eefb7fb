// The session API's entry to an open session, for the files of its functions
// beside session.cpp.
#pragma once

#include <type_traits>

#include "core/connection.h"
#include "vq42xx.h"

namespace vq::api {

// Runs `operation` with `context` on the connection of `session` as every
// session function does: under its lock, nothing thrown crossing it,
// VI_ERROR_INV_OBJECT for a session that is not open.
int OnSessionWith(vq42xx_session session, int (*operation)(Connection &, void *), void *context);

// The same with any callable, taken by reference: nothing is allocated.
template <typename Operation>
int OnOpenSession(vq42xx_session session, Operation &&operation) {
    using Callable = std::remove_reference_t<Operation>;
    return OnSessionWith(
        session, [](Connection &connection, void *context) { return (*static_cast<Callable *>(context))(connection); },
        const_cast<void *>(static_cast<const void *>(&operation)));
}

}  // namespace vq::api
