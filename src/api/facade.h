// The connection behind the 19 exported functions.
#pragma once

#include "core/connection.h"

namespace vq {

// The one connection of the process that the 19 functions use; made on first
// use and never destroyed, so that nothing of the driver runs when the
// library is unloaded.
Connection &DefaultConnection();

}  // namespace vq
