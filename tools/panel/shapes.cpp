/*
 * Computes one record of waveform codes from a request's shape parameters. Check refuses
 * parameters the shape does not take and turns the rest into fractions of a period, filling in
 * defaults. ShapeCodes then finds each point's place within its period, asks Value for a level
 * there, and scales the levels to the driver's full-scale code.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "front/names.h"
#include "front/quantity.h"
#include "front/settings.h"
#include "front/waveform_file.h"
#include "vq42xx.h"

namespace vq::panel {
namespace {

using front::Given;
using front::Limit;

constexpr Limit kShapeCycles = {"the number of periods", "", 1, 1000};
constexpr Limit kShapePhase = {"the start phase", "deg", 0, 360};
constexpr Limit kShapeDuty = {"the duty cycle", "%", 1, 99};
constexpr Limit kShapeSymmetry = {"the symmetry", "%", 0, 100};
constexpr Limit kShapeWidth = {"the width", "%", 0.1, 50};
constexpr Limit kHarmonicAmplitude = {"a harmonic's amplitude", "", -1, 1};
constexpr std::size_t kMostHarmonics = 32;

// The values index kShapeNames, so both must keep the same order. Check also relies on sine,
// square and ramp coming first when it decides which shapes take a phase.
enum Shape { kSine, kSquare, kRamp, kGaussian, kHarmonics };

// A shape's value at `turn` (0 to 1 over one period), -1 to 1.
struct Parameters {
    int shape;
    int cycles;
    double phase, duty, symmetry, width;
    std::vector<double> harmonics;
};

double Value(const Parameters &p, double turn) {
    switch (p.shape) {
        case kSine:
            return std::sin(2 * std::numbers::pi * turn);
        case kSquare:
            return turn < p.duty ? 1.0 : -1.0;
        case kRamp:
            // At symmetry 0 this branch is never taken, and at 1 it always is because turn stays
            // below 1, so neither division is by zero.
            if (turn < p.symmetry) return -1.0 + 2.0 * turn / p.symmetry;
            return 1.0 - 2.0 * (turn - p.symmetry) / (1.0 - p.symmetry);
        case kGaussian: {
            // The width is the standard deviation as a fraction of the period. With 0.1, turn 0.5
            // gives 1 and turn 0.6 gives about 0.21.
            const double distance = (turn - 0.5) / p.width;
            return -1.0 + 2.0 * std::exp(-0.5 * distance * distance);
        }
        default: {
            double sum = 0.0;
            // Index 0 is the fundamental. The sum can pass 1 here; ShapeCodes scales it
            // afterwards.
            for (std::size_t k = 0; k < p.harmonics.size(); ++k) {
                sum += p.harmonics[k] * std::sin(2 * std::numbers::pi * static_cast<double>(k + 1) * turn);
            }
            return sum;
        }
    }
}

std::vector<double> Harmonics(const Given &given) {
    std::vector<double> amplitudes;
    const std::string &text = given.text;
    // With <=, empty text or a trailing comma still yields a last, empty field, which goes to
    // front::Number instead of being dropped.
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find(',', at), text.size());
        const std::string field = text.substr(at, end - at);
        const std::size_t first = field.find_first_not_of(' ');
        const Given one{given.name, first == std::string::npos ? "" : field.substr(first)};
        const double amplitude = front::Number(one, "");
        front::CheckLimit(one, amplitude, kHarmonicAmplitude, nullptr);
        amplitudes.push_back(amplitude);
        at = end + 1;
    }
    if (amplitudes.size() > kMostHarmonics) {
        front::Refuse(given, "at most " + std::to_string(kMostHarmonics) + " harmonics");
    }
    // All zeros would leave a flat line with no peak to scale to.
    if (std::all_of(amplitudes.begin(), amplitudes.end(), [](double a) { return a == 0.0; })) {
        front::Refuse(given, "at least one harmonic needs an amplitude");
    }
    return amplitudes;
}

double Fraction(const Given *given, const char *fallback, const Limit &limit) {
    const Given text = given != nullptr ? *given : Given{"", fallback};
    // Percentages are divided by 100 and degrees by 360: 50 % gives 0.5, 90 deg gives 0.25.
    return front::Quantity(text, limit.unit, limit).value / (*limit.unit == '%' ? 100.0 : 360.0);
}

Parameters Check(const ShapeGiven &given) {
    const Given sine{"shape", "sine"};
    const int shape = front::Choice(given.shape != nullptr ? *given.shape : sine, kShapeNames);
    const std::string named = std::string("a ") + kShapeNames[shape] + " shape";
    const std::pair<const Given *, bool> taken[] = {
        {given.phase, shape <= kRamp},     {given.duty, shape == kSquare},         {given.symmetry, shape == kRamp},
        {given.width, shape == kGaussian}, {given.harmonics, shape == kHarmonics},
    };
    // A parameter the shape does not use is refused, not ignored, so a duty cycle with a sine is
    // an error.
    for (const auto &[parameter, used] : taken) {
        if (parameter != nullptr && !used) front::Refuse(*parameter, named + " has no such parameter");
    }
    const Given one{"", "1"};
    Parameters p{shape,
                 front::Integer(given.cycles != nullptr ? *given.cycles : one, kShapeCycles),
                 Fraction(given.phase, "0", kShapePhase),
                 Fraction(given.duty, "50", kShapeDuty),
                 Fraction(given.symmetry, "100", kShapeSymmetry),
                 Fraction(given.width, "10", kShapeWidth),
                 {}};
    if (shape == kHarmonics) {
        const Given fundamental{"harmonics", "1"};
        p.harmonics = Harmonics(given.harmonics != nullptr ? *given.harmonics : fundamental);
    }
    return p;
}

}  // namespace

std::vector<int> ShapeCodes(const ShapeGiven &given, std::size_t count) {
    const Parameters p = Check(given);
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Position in periods. Dividing by count, not count - 1, stops one step short of the end,
        // so a repeated record does not double its first point.
        const double position = static_cast<double>(i) / static_cast<double>(count) * p.cycles;
        // Only the part within the current period is kept: with 8 points and 2 cycles, point 5 is
        // at 1.25, so turn is 0.25. A phase of 90 deg moves it to 0.5.
        const double turn = p.shape == kGaussian ? position - std::floor(position)
                                                 : position + p.phase - std::floor(position + p.phase);
        values[i] = Value(p, turn);
    }
    // The peak of the sampled points, not of the curve. It can be 0, as with a single point at
    // turn 0, where every sine is 0; the scale then stays 1 to avoid dividing by zero.
    double peak = 0.0;
    for (const double value : values) peak = std::max(peak, std::fabs(value));
    // A sum of harmonics is scaled to reach full scale at its peak.
    const double scale = p.shape == kHarmonics && peak > 0.0 ? peak : 1.0;
    std::vector<int> codes;
    codes.reserve(count);
    for (const double value : values) codes.push_back(static_cast<int>(std::lround(value / scale * VQ42XX_FULL_SCALE)));
    return codes;
}

}  // namespace vq::panel
