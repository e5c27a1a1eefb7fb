// The volts scaling of the user stores, for the front ends (arb/volts.h).
#include "arb/volts.h"

#include <cmath>
#include <span>

#include "vq42xx.h"

namespace vq::api {
namespace {

constexpr std::size_t kPoints = VQ4210_ARB_POINTS;

bool CountTaken(size_t count) { return count >= VQ42XX_VOLTS_POINTS_MIN && count <= VQ42XX_VOLTS_POINTS_MAX; }
bool AmplitudeTaken(double amplitude) { return std::isfinite(amplitude) && amplitude > 0.0; }
// NaN passes as the request to derive the amplitude; zero, negative and infinite values do not.
bool AmplitudeOrNaN(double amplitude) { return std::isnan(amplitude) || AmplitudeTaken(amplitude); }
bool OffsetOrNaN(double offset) { return !std::isinf(offset); }

static_assert(arb::kFullScale == VQ42XX_FULL_SCALE && arb::kMinCode == VQ42XX_SAMPLE_MIN &&
              arb::kMaxCode == VQ42XX_SAMPLE_MAX);

}  // namespace
}  // namespace vq::api

// Replaces whichever of `*amplitude` and `*offset` comes in as NaN and hands a given one back as
// it was. Volts of 0, 1 and 3 with both NaN give offset 1.5 and amplitude 3.0. A negative result
// is the position of the refused argument, and both values are written only on success.
int VQ42XX_CALL vq42xx_volts_scale(const double *volts, size_t count, double *amplitude, double *offset) {
    if (volts == nullptr) return -1;
    if (!vq::api::CountTaken(count)) return -2;
    if (amplitude == nullptr || !vq::api::AmplitudeOrNaN(*amplitude)) return -3;
    if (offset == nullptr || !vq::api::OffsetOrNaN(*offset)) return -4;
    const std::span<const double> values(volts, count);
    // Has to run before DeriveScale: a NaN among the values has no order, so the extremes would
    // mean nothing.
    if (vq::arb::FirstNotFinite(values) != count) return -1;
    const vq::arb::VoltScale scale = vq::arb::DeriveScale(values, *amplitude, *offset);
    *amplitude = scale.amplitude;
    *offset = scale.offset;
    return 0;
}

int VQ42XX_CALL vq42xx_volts_to_codes(const double *volts, size_t count, double amplitude, double offset, int *codes,
                                      size_t *first_bad) {
    if (volts == nullptr) return -1;
    if (!vq::api::CountTaken(count)) return -2;
    if (!vq::api::AmplitudeOrNaN(amplitude)) return -3;
    if (!vq::api::OffsetOrNaN(offset)) return -4;
    if (codes == nullptr) return -5;
    const std::span<const double> values(volts, count);
    std::size_t bad = vq::arb::FirstNotFinite(values);
    vq::arb::VoltScale scale{amplitude, offset};
    // The scale is derived and the range tested only when every value is finite; otherwise `bad`
    // already holds the index to report.
    if (bad == count) {
        scale = vq::arb::DeriveScale(values, amplitude, offset);
        bad = vq::arb::FirstOutside(values, scale);
    }
    // Written on success too, where it equals `count`; the argument refusals above leave it alone.
    if (first_bad != nullptr) *first_bad = bad;
    if (bad != count) return -1;
    // `codes` needs room for kPoints ints whatever `count` is.
    vq::arb::ToCodes(values, scale, std::span<int>(codes, vq::api::kPoints));
    return 0;
}

int VQ42XX_CALL vq42xx_codes_to_volts(const int *codes, double amplitude, double offset, double *volts) {
    if (codes == nullptr) return -1;
    // NaN is refused here, as codes alone give nothing to derive a scale from.
    if (!vq::api::AmplitudeTaken(amplitude)) return -2;
    if (!std::isfinite(offset)) return -3;
    if (volts == nullptr) return -4;
    const std::span<const int> samples(codes, vq::api::kPoints);
    // All codes are checked before the first volt is written, so a refused call leaves `volts` as
    // it was.
    for (const int code : samples) {
        if (code < VQ42XX_SAMPLE_MIN || code > VQ42XX_SAMPLE_MAX) return -1;
    }
    const vq::arb::VoltScale scale{amplitude, offset};
    for (std::size_t i = 0; i < vq::api::kPoints; ++i) volts[i] = vq::arb::VoltsOf(samples[i], scale);
    return 0;
}
