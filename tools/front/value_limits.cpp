/*
 * Checks values against two kinds of limit and words the refusals. A limit with a negative
 * quantity carries its own bounds and is compared here; the others are passed to the session API,
 * which supplies range, text and code.
 */
#include "front/value_limits.h"

#include <array>

#include "front/quantity.h"

namespace vq::front {

std::string DescribeLimit(const Limit &limit) {
    const auto shown = [&limit](double value) {
        return *limit.unit == '\0' ? ShortestText(value) : FormatQuantity(value, limit.unit);
    };
    // Two neighbouring counts read as a choice: 1 and 2 give "1 or 2", 2 and 59 give "from 2 to
    // 59".
    if (*limit.unit == '\0' && limit.high == limit.low + 1) return shown(limit.low) + " or " + shown(limit.high);
    return "from " + shown(limit.low) + " to " + shown(limit.high);
}

std::string DefaultOf(int quantity) {
    struct vq42xx_range range {};
    if (vq42xx_range(nullptr, quantity, -1, &range) != 0)
        throw Failure("the session API has no range of " + std::to_string(quantity));
    return ShortestText(range.default_value);
}

namespace {

// Whether the range of `quantity` ends at the model's frequency ceiling, so
// that it is checked once the model is known.
bool UpToTheModel(int quantity) {
    // Compares the maximum of two models; a difference means the model decides it.
    struct vq42xx_range small {
    }, large{};
    return vq42xx_range("VQ4210", quantity, -1, &small) == 0 && vq42xx_range("VQ4220", quantity, -1, &large) == 0 &&
           small.max != large.max;
}

}  // namespace

void CheckLimit(const Given &given, double value, const Limit &limit, const Model *model, int wave) {
    if (limit.quantity < 0) {
        if (value < limit.low || value > limit.high)
            Refuse(given, std::string(limit.what) + " must be " + DescribeLimit(limit));
        return;
    }
    // Returns without a check, so the caller must check again once the model is known.
    if (model == nullptr && UpToTheModel(limit.quantity)) return;
    std::array<char, 256> reason{};
    const int code = vq42xx_check(model != nullptr ? model->name.c_str() : nullptr, limit.quantity, wave, value,
                                  reason.data(), reason.size());
    if (code != 0) throw Refusal(reason.data(), code);
}

}  // namespace vq::front
