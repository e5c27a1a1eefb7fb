// What the USB benchmarks share: failing loudly, timing a piece of work and
// summing up repeated timings, and a query through the VISA layer.
#pragma once

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "visa/visa.h"

namespace vq::bench::usb {

inline void Require(bool ok, const std::string &what) {
    if (!ok) throw std::runtime_error(what);
}

// Wall time of `work`, in seconds.
template <typename Work>
double Seconds(Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Writes `query` and reads its reply; the reply, or a note of what failed.
inline std::string Query(visa::ViSession session, const std::string &query) {
    if (visa::viWrite(session, reinterpret_cast<const unsigned char *>(query.data()),
                      static_cast<visa::ViUInt32>(query.size()), nullptr) != visa::VI_SUCCESS) {
        return "(write failed)";
    }
    char reply[256];
    visa::ViUInt32 received = 0;
    const visa::ViStatus status =
        visa::viRead(session, reinterpret_cast<unsigned char *>(reply), sizeof reply, &received);
    return status == visa::VI_SUCCESS ? std::string(reply, received) : "(read failed)";
}

}  // namespace vq::bench::usb
