// Waveforms of a few shapes with their parameters, computed to the store's
// points as sample codes, so that a user can upload one without a file:
// sine, square, ramp, a Gaussian pulse and a sum of harmonics.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "front/outcome.h"

namespace vq::panel {

inline constexpr const char *kShapeNames[] = {"sine", "square", "ramp", "gaussian", "harmonics"};

// The parameters as typed; null where not given (then the default applies).
struct ShapeGiven {
    const front::Given *shape;
    const front::Given *cycles;     // whole periods over the store, 1 to 1000 (default 1)
    const front::Given *phase;      // start phase of sine, square and ramp, 0 to 360 deg (0)
    const front::Given *duty;       // square: 1 to 99 % (50)
    const front::Given *symmetry;   // ramp: the rising part, 0 to 100 % (100: a rising sawtooth)
    const front::Given *width;      // gaussian: the standard deviation, 0.1 to 50 % of a period (10)
    const front::Given *harmonics;  // harmonics: the amplitudes of harmonics 1, 2, ... ("1, 0, 0.33"), at most 32
};

// The `count` codes of the shape, spanning the full scale (VQ42XX_FULL_SCALE)
// at the peaks; throws a Refusal that names the parameter and its range, or a
// parameter the shape does not take.
std::vector<int> ShapeCodes(const ShapeGiven &given, std::size_t count);

}  // namespace vq::panel
