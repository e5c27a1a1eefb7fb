/*
 * Composes command texts; one failed piece marks the command unsendable, even when later pieces
 * format.
 */
#include "core/commands.h"

namespace vq::core {

void Command::Format(const char *tmpl, std::initializer_list<text::FmtArg> values) {
    if (text::Fmt(text_, tmpl, values) < 0) composed_ = false;
}

}  // namespace vq::core
