// The traffic of a session as --trace shows it: one line per write or read,
// the bytes escaped and the sample block of a waveform as a byte count.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "vq42xx.h"

namespace vq::front {

// One transfer as a trace line: "-> " for a write (VQ42XX_TRACE_WRITE), "<- "
// for a read, the bytes quoted with escapes, everything after a "WAVEDATA,"
// marker as a byte count, and the status unless it is 0.
std::string DescribeTransfer(int direction, std::string_view bytes, int status);

// Prints every transfer of `session` to `out` while it lives.
class TracePrinter {
public:
    TracePrinter(vq42xx_session session, std::ostream &out);
    ~TracePrinter();
    TracePrinter(const TracePrinter &) = delete;
    TracePrinter &operator=(const TracePrinter &) = delete;

private:
    vq42xx_session session_;
    std::ostream &out_;
};

}  // namespace vq::front
