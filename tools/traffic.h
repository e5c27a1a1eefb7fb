// The traffic of the VISA layer as the program observes it: printed readably
// for --trace, and the last reply kept, so that the identification read by
// vq4210_init can be shown.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "visa/visa.h"

namespace vq::cli {

// Observes the traffic for the life of the object and prints each transfer
// to `trace` when that is not null.
class TrafficObserver {
public:
    explicit TrafficObserver(std::ostream *trace);
    ~TrafficObserver();
    TrafficObserver(const TrafficObserver &) = delete;
    TrafficObserver &operator=(const TrafficObserver &) = delete;

private:
    visa::TraceHandler previous_;
};

// The bytes of the last read observed since the previous call, and forgets them.
std::string TakeLastReply();

// `bytes` with escapes for control bytes, quotes and backslashes (\r \n \t
// \" \\ \xNN), printable ASCII as it is.
std::string Escaped(std::string_view bytes);

// One transfer as a trace line: "-> " for a write, "<- " for a read, the bytes
// quoted with escapes for control bytes (\r \n \t \xNN), everything after a
// "WAVEDATA," marker as a byte count, and the status unless it is 0.
std::string DescribeTransfer(visa::Transfer transfer, std::string_view bytes, visa::ViStatus status);

}  // namespace vq::cli
