#include "front/value_limits.h"

#include "front/quantity.h"

namespace vq::front {
namespace {

std::string Shown(double value, const char *unit) {
    return *unit == '\0' ? ShortestText(value) : FormatQuantity(value, unit);
}

}  // namespace

std::string DescribeLimit(const Limit &limit, const Model *model) {
    if (!limit.up_to_model && *limit.unit == '\0' && limit.high == limit.low + 1) {
        return Shown(limit.low, limit.unit) + " or " + Shown(limit.high, limit.unit);
    }
    std::string range = "from " + Shown(limit.low, limit.unit) + " to ";
    if (!limit.up_to_model) return range + Shown(limit.high, limit.unit);
    if (model == nullptr) return range + "the model's maximum";
    return range + Shown(model->max_frequency, limit.unit) + ", the " + model->name + "'s maximum";
}

void CheckLimit(const Given &given, double value, const Limit &limit, const Model *model) {
    const bool has_high = !limit.up_to_model || model != nullptr;
    const double high = limit.up_to_model && model != nullptr ? model->max_frequency : limit.high;
    if (value >= limit.low && (!has_high || value <= high)) return;
    Refuse(given, std::string(limit.what) + " must be " + DescribeLimit(limit, model));
}

}  // namespace vq::front
