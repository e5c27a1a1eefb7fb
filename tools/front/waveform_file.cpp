/*
 * Reads a waveform from text into sample codes and writes codes back as text. ReadWaveformFile
 * takes lines from TextLines, splits them with Fields and collects them through AddPoint, which
 * keeps the source line of each point so that later refusals can name it. Only when all points are
 * in does CodesOf make the codes, resampling where the count or the spacing of the times calls for
 * it. Volts go through the session API's scaling, plain codes are interpolated and rounded here.
 * What WriteWaveformFile writes has the header and two columns that the reader accepts.
 */
#include "front/waveform_file.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "front/escapes.h"
#include "front/outcome.h"
#include "front/quantity.h"
#include "front/text_lines.h"

namespace vq::front {
namespace {

// The '\r' is trimmed because TextLines removes only the '\n', so lines ending in "\r\n" read like
// the others.
std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The fields of a line: separated by commas or semicolons where it has any,
// else by blanks.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    const bool separated = line.find_first_of(",;") != std::string_view::npos;
    const char *separators = separated ? ",;" : " \t";
    // Runs once more when `at` equals the size, so a trailing separator yields an empty last
    // field: "1,2," gives three fields. Empty fields count between separators, where "1,,2" must
    // not pass for two values, but are dropped between blanks, where "1   2" is two.
    for (std::size_t at = 0; at <= line.size();) {
        const std::size_t end = std::min(line.find_first_of(separators, at), line.size());
        const std::string_view field = Trimmed(line.substr(at, end - at));
        if (separated || !field.empty()) fields.push_back(field);
        at = end + 1;
    }
    return fields;
}

// The whole field must be consumed, so "1.5x" is no number, and neither is "+1", since from_chars
// takes no plus sign. It does accept "inf" and "nan", which is why FiniteNumber tests again.
std::optional<double> Number(std::string_view field) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || field.empty()) return std::nullopt;
    return value;
}

bool HasNoNumber(const std::vector<std::string_view> &fields) {
    for (const std::string_view field : fields) {
        if (Number(field)) return false;
    }
    return true;
}

[[noreturn]] void RefuseLine(std::size_t line, const std::string &why) {
    throw Refusal("line " + std::to_string(line) + ": " + why);
}

double FiniteNumber(std::string_view field, std::size_t line, const char *what) {
    const std::optional<double> value = Number(field);
    if (!value) RefuseLine(line, std::string(what) + " '" + Quoted(field) + "' is not a number");
    if (!std::isfinite(*value)) RefuseLine(line, std::string(what) + " '" + Quoted(field) + "' is not finite");
    return *value;
}

// Volts are only tested for being finite here; their range is checked in CodesOfVolts, once all
// points are read. Codes are checked against the sample range at once.
double Value(std::string_view field, std::size_t line, const std::optional<VoltScale> &volts) {
    if (volts) return FiniteNumber(field, line, "value");
    const Whole code = ParseWhole(field);
    if (code.kind == Whole::kNotWhole) RefuseLine(line, "'" + Quoted(field) + "' is not a whole number");
    if (code.kind == Whole::kTooLarge || code.value < kMinSample || code.value > kMaxSample) {
        RefuseLine(line, Quoted(field) + " is outside the samples " + std::to_string(kMinSample) + " to " +
                             std::to_string(kMaxSample));
    }
    return static_cast<double>(code.value);
}

// The points as read: times (for one column the point numbers) and values.
struct Points {
    std::vector<double> times, values;
    std::vector<std::size_t> lines;  // the line of each point
    std::size_t columns = 0;
};

void AddPoint(Points &points, const std::vector<std::string_view> &fields, std::size_t line,
              const std::optional<VoltScale> &volts) {
    // The first line with a point fixes the number of columns for the rest of the file.
    if (points.columns == 0) {
        if (fields.size() > 2) {
            RefuseLine(line, std::to_string(fields.size()) + " fields; a line holds a value, or a time and a value");
        }
        points.columns = fields.size();
    }
    if (fields.size() != points.columns) {
        RefuseLine(line, std::to_string(fields.size()) + " fields where the lines before hold " +
                             std::to_string(points.columns));
    }
    if (points.values.size() == kMaxFilePoints) {
        RefuseLine(line, "more than " + std::to_string(kMaxFilePoints) + " points");
    }
    // With one column the point's index serves as its time, which makes such a file equally
    // spaced.
    double time = static_cast<double>(points.values.size());
    if (points.columns == 2) {
        time = FiniteNumber(fields[0], line, "time");
        // Times must rise strictly: Resample divides by the difference of neighbouring times, and
        // EquallySpaced scales its tolerance by the span.
        if (!points.times.empty() && time <= points.times.back()) {
            RefuseLine(line, "time " + Quoted(fields[0]) + " is not after the time before it");
        }
    }
    points.values.push_back(Value(fields.back(), line, volts));
    points.times.push_back(time);
    points.lines.push_back(line);
}

// Needs at least two times. Each is compared with its place on an even grid between the first and
// the last, within a billionth of the span: 0, 1, 2.1 has a step of 1.05, so the middle time is
// off by 0.05 and the answer is false.
bool EquallySpaced(const std::vector<double> &times) {
    const double span = times.back() - times.front();
    const double step = span / static_cast<double>(times.size() - 1);
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (std::fabs(times[i] - (times.front() + step * static_cast<double>(i))) > 1e-9 * span) return false;
    }
    return true;
}

// The session API's codes of `volts` at equally spaced times; a value
// outside the scale is refused with its line.
std::vector<int> CodesOfVolts(std::span<const double> volts, const VoltScale &scale,
                              std::span<const std::size_t> lines) {
    std::vector<int> codes(VQ4210_ARB_POINTS);
    // Starts past the end, so that a status of -1 which names no point falls through to Expect
    // instead of indexing `lines`.
    std::size_t first_bad = volts.size();
    const int status =
        vq42xx_volts_to_codes(volts.data(), volts.size(), scale.amplitude, scale.offset, codes.data(), &first_bad);
    if (status == -1 && first_bad < volts.size()) {
        // The scale is centred on the offset: amplitude 2 and offset 1 allow 0 V to 2 V.
        RefuseLine(lines[first_bad], FormatQuantity(volts[first_bad], "V") + " is outside the store's range, from " +
                                         FormatQuantity(scale.offset - scale.amplitude / 2, "V") + " to " +
                                         FormatQuantity(scale.offset + scale.amplitude / 2, "V"));
    }
    Expect("vq42xx_volts_to_codes", status);
    return codes;
}

// The codes of the points: volts through the session API's scaling and
// resampling (times that are not equally spaced resampled first), codes
// resampled here.
std::vector<int> CodesOf(const Points &points, const std::optional<VoltScale> &volts, std::size_t count,
                         bool equally_spaced) {
    if (volts) {
        // Converts the values as read first, even if the codes are then discarded, so that a value
        // out of range is refused with its own line. After resampling, points no longer belong to
        // lines, and the last line stands in for all of them.
        const std::vector<int> codes = CodesOfVolts(points.values, *volts, points.lines);
        if (equally_spaced) return codes;
        return CodesOfVolts(Resample(points.times, points.values, VQ4210_ARB_POINTS), *volts,
                            std::vector<std::size_t>(VQ4210_ARB_POINTS, points.lines.back()));
    }
    const bool resampled = points.values.size() != count || !equally_spaced;
    const std::vector<double> values = resampled ? Resample(points.times, points.values, count) : points.values;
    std::vector<int> codes;
    codes.reserve(values.size());
    // Halves round away from zero, 2.5 to 3 and -2.5 to -3. Interpolated values lie between
    // checked samples, so they stay in range.
    for (const double value : values) codes.push_back(static_cast<int>(std::lround(value)));
    return codes;
}

}  // namespace

WaveformFile ReadWaveformFile(std::istream &in, const std::optional<VoltScale> &volts, std::size_t count) {
    // A wrong combination of arguments is the caller's error, not the user's, hence no Refusal.
    if (volts && count != VQ4210_ARB_POINTS) throw std::invalid_argument("volts make the store's 16384 points only");
    WaveformFile file;
    Points points;
    TextLines lines(in);
    lines.CheckEncoding();
    bool first = true;
    while (const std::optional<std::string> line = lines.Next()) {
        if (Trimmed(*line).empty()) continue;
        const std::vector<std::string_view> fields = Fields(Trimmed(*line));
        // Only the first line that is not blank can be a header; a later line of words goes to
        // AddPoint and is refused.
        if (first && HasNoNumber(fields)) {
            file.header = std::string(Trimmed(*line));
        } else {
            AddPoint(points, fields, lines.number(), volts);
        }
        first = false;
    }
    file.points_read = points.values.size();
    file.time_value = points.columns == 2;
    if (points.values.size() < 2) {
        throw Refusal("the file holds " + std::to_string(points.values.size()) +
                      (points.values.size() == 1 ? " point" : " points") + "; a waveform needs at least 2");
    }
    // Safe to divide by the number of steps only after the check for two points above.
    const bool equally_spaced = EquallySpaced(points.times);
    file.resampled = points.values.size() != count || !equally_spaced;
    file.codes = CodesOf(points, volts, count, equally_spaced);
    return file;
}

// Linear interpolation at `count` evenly spread times. Needs at least two strictly rising times
// and a value for each. Times 0, 1, 3 with values 0, 10, 30 and a count of 4 are sampled at 0, 1,
// 2, 3; at 2 the segment from 1 to 3 has weight 0.5, which gives 20.
std::vector<double> Resample(std::span<const double> times, std::span<const double> values, std::size_t count) {
    std::vector<double> resampled;
    resampled.reserve(count);
    const double first = times.front(), last = times.back();
    std::size_t segment = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // The last point takes the last time itself, so rounding cannot carry it past the end. A
        // count of 1 takes the first time and avoids dividing by zero.
        const double time = count == 1 || k + 1 == count
                                ? (count == 1 ? first : last)
                                : first + (last - first) * static_cast<double>(k) / static_cast<double>(count - 1);
        while (segment + 2 < times.size() && times[segment + 1] < time) ++segment;
        const double weight = (time - times[segment]) / (times[segment + 1] - times[segment]);
        resampled.push_back(values[segment] + (values[segment + 1] - values[segment]) * weight);
    }
    return resampled;
}

void WriteWaveformFile(std::ostream &out, std::span<const int> codes, const std::optional<VoltScale> &volts) {
    out << (volts ? "point,volts\n" : "point,value\n");
    std::vector<double> voltages;
    if (volts) {
        if (codes.size() != VQ4210_ARB_POINTS) throw Failure("volts are written for a store's 16384 points only");
        voltages.resize(codes.size());
        Expect("vq42xx_codes_to_volts",
               vq42xx_codes_to_volts(codes.data(), volts->amplitude, volts->offset, voltages.data()));
    }
    char text[32];
    for (std::size_t i = 0; i < codes.size(); ++i) {
        out << i << ',';
        if (volts) {
            // Writes the shortest digits that read back as the same double, whatever the locale;
            // 32 bytes are enough for any of them.
            const auto written = std::to_chars(text, text + sizeof text, voltages[i]);
            out.write(text, written.ptr - text);
        } else {
            out << codes[i];
        }
        out << '\n';
    }
}

}  // namespace vq::front
