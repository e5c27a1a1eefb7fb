/*
 * Refuses bad arguments before anything reaches the connection: the first non-zero status from the
 * checks is returned and no command is written.
 */
#include "core/operation.h"

#include <cfloat>

#include "core/commands.h"

namespace vq::core {

ViStatus SendChecked(Connection &connection, std::initializer_list<Check> checks, const char *tmpl,
                     std::initializer_list<text::FmtArg> values) {
    if (const ViStatus refused = CheckArguments(checks); refused != 0) return refused;
    return connection.Write(Command(tmpl, values));
}

Check Finite(const Connection &connection, double value, bool sent) {
    if (connection.real_checks() != Connection::RealChecks::AlsoFinite) return Check::None();
    // An unsent value still takes its place in the list, so later arguments keep their codes.
    return sent ? Check::Real(value, -DBL_MAX, DBL_MAX) : Check::Holds(true);
}

}  // namespace vq::core
