/*
 * Writes sample codes as CSV and reads them back under strict checks. The reader takes one value
 * from each line that is not blank, ignores any point number beside it, and so relies on the order
 * of the lines alone. The first bad value ends the read with a Refusal, and no partial waveform is
 * returned.
 */
#include "waveform_csv.h"

#include <charconv>
#include <string>
#include <string_view>
#include <utility>

#include "outcome.h"

namespace vq::cli {
namespace {

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    // The last kept character exists because the first search succeeded; for " 12 " the positions
    // 1 and 2 give a length of 2.
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool ReadInteger(std::string_view text, long long &value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole field must be consumed, so "12x" and "1.5" fail although their leading digits
    // parse.
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

void WriteWaveformCsv(std::ostream &out, const std::vector<int> &points) {
    out << "point,value\n";
    for (std::size_t i = 0; i < points.size(); ++i) out << i << ',' << points[i] << '\n';
}

std::vector<int> ReadWaveformCsv(std::istream &in, int count) {
    std::vector<int> points;
    std::string line;
    bool first = true;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string_view fields = Trimmed(line);
        if (fields.empty()) continue;
        // The first line that is not blank uses up the header allowance, even when it holds a
        // value.
        const bool may_be_header = std::exchange(first, false);
        // Only the text after the last comma counts: "3,-120" yields -120.
        const std::size_t comma = fields.rfind(',');
        const std::string_view field = Trimmed(comma == std::string_view::npos ? fields : fields.substr(comma + 1));
        long long value = 0;
        if (!ReadInteger(field, value)) {
            if (may_be_header) continue;
            throw Refusal("line " + std::to_string(number) + ": '" + std::string(field) + "' is not a whole number");
        }
        // Checked while still a long long, so the narrowing to int below cannot change the value.
        if (value < kMinSample || value > kMaxSample) {
            throw Refusal("line " + std::to_string(number) + ": " + std::string(field) + " is outside the samples " +
                          std::to_string(kMinSample) + " to " + std::to_string(kMaxSample));
        }
        // Tested before the point is added, so the error names the first line too many.
        if (static_cast<int>(points.size()) == count) {
            throw Refusal("line " + std::to_string(number) + ": more than " + std::to_string(count) +
                          " points; a waveform has exactly " + std::to_string(count));
        }
        points.push_back(static_cast<int>(value));
    }
    // Too many points were refused in the loop, so this catches a file that ends early, an empty
    // one included.
    if (static_cast<int>(points.size()) != count) {
        throw Refusal("the file holds " + std::to_string(points.size()) + " points; a waveform has exactly " +
                      std::to_string(count));
    }
    return points;
}

}  // namespace vq::cli
