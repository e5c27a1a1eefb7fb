// Arbitrary waveforms in text files, as users have them: one value per line,
// or two columns "time,value"; values as 14-bit sample codes or as volts;
// any number of points, resampled to the store's. And the files the program
// writes: a header line "point,value" (or "point,volts"), then one line
// "<point>,<value>" per point.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "vq42xx.h"

namespace vq::front {

inline constexpr int kMinSample = VQ42XX_SAMPLE_MIN, kMaxSample = VQ42XX_SAMPLE_MAX;
// The most points a file may hold: the most the session API's volts scaling takes.
inline constexpr std::size_t kMaxFilePoints = VQ42XX_VOLTS_POINTS_MAX;

// The amplitude (peak to peak) and offset of a store, which scale its codes
// to volts and back as the session API does (vq42xx_volts_to_codes).
struct VoltScale {
    double amplitude, offset;
};

// What a file held, and what became of it.
struct WaveformFile {
    std::vector<int> codes;             // the waveform, `count` codes
    std::size_t points_read = 0;        // the points of the file
    bool time_value = false;            // two columns, time and value
    bool resampled = false;             // not taken point for point
    std::optional<std::string> header;  // the first line, skipped: none of its fields is a number
};

// Reads a waveform and makes it `count` points. Lines hold one value, or a
// time and a value; fields are separated by a comma or a semicolon, else by
// blanks; blank lines are skipped, spaces around fields and a carriage return
// at a line's end ignored; a UTF-8 byte-order mark at the start is skipped.
// Every line holds as many fields as the first. The first line is a header
// when none of its fields is a number. With `volts` the values are volts,
// made the store's 16384 codes by the session API's scaling and resampling
// (`count` must then be 16384: std::invalid_argument else), without them
// whole sample codes. One column gives equally spaced points; two
// columns give strictly increasing times. Unless the file holds `count`
// equally spaced points, its waveform is resampled by linear interpolation at
// `count` equally spaced times from its first to its last.
// Throws a Refusal that names the line and the reason for a field that is
// not a number, a code or voltage outside the samples, a time not after the
// one before, a line longer than kMaxLineBytes, too few or too many points,
// and a file in UTF-16 or UTF-32 (text_lines.h).
WaveformFile ReadWaveformFile(std::istream &in, const std::optional<VoltScale> &volts, std::size_t count);

// The values at `count` equally spaced times from times.front() to
// times.back(), interpolated linearly; `times` strictly increasing, at least
// two of them, as many as `values`.
std::vector<double> Resample(std::span<const double> times, std::span<const double> values, std::size_t count);

// Writes the codes, or with `volts` their voltages.
void WriteWaveformFile(std::ostream &out, std::span<const int> codes, const std::optional<VoltScale> &volts);

}  // namespace vq::front
