// Repeated rounds of a measurement summed up as their median and range, for
// the benchmarks that print their figures beside a peer measured in the same
// run: the machine is shared, so single rounds move with its load.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vq::bench {

struct Spread {
    double median, low, high;
};

inline Spread Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double median = values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back()};
}

// "566 (540-601)", with `digits` fraction digits.
inline std::string Shown(const Spread &spread, int digits = 0) {
    char text[96];
    std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", digits, spread.median, digits, spread.low, digits,
                  spread.high);
    return text;
}

}  // namespace vq::bench
