// What the operations of every subsystem share: their arguments checked, then
// their command sent on the connection.
#pragma once

#include <initializer_list>

#include "core/checks.h"
#include "core/connection.h"

namespace vq::core {

// Runs `checks`, then sends the command `tmpl` filled with `values`.
ViStatus SendChecked(Connection &connection, std::initializer_list<Check> checks, const char *tmpl,
                     std::initializer_list<text::FmtArg> values);

// The check of a real that goes to the instrument without a range of its
// own, where `connection` checks such reals: finite, or anything when the
// command does not send it, under its argument code either way. Elsewhere no
// check and no argument code.
Check Finite(const Connection &connection, double value, bool sent = true);

}  // namespace vq::core
