// Arbitrary waveforms in CSV files: a header line "point,value", then one
// line "<point>,<value>" for each of the points, the 14-bit sample codes
// -8192 to 8191.
#pragma once

#include <istream>
#include <ostream>
#include <vector>

namespace vq::cli {

inline constexpr int kMinSample = -8192, kMaxSample = 8191;

void WriteWaveformCsv(std::ostream &out, const std::vector<int> &points);

// Reads `count` points. Each line holds one value, or several comma-separated
// fields of which the last is the value. Blank lines, and a first line whose
// value is not a number (a header), are skipped; spaces around fields and a
// carriage return at a line's end are ignored. Throws a Refusal naming the
// line of a value that is not a whole number from kMinSample to kMaxSample,
// or the number of points when it is not `count`.
std::vector<int> ReadWaveformCsv(std::istream &in, int count);

}  // namespace vq::cli
