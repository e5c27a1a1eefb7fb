// The ranges of the quantities the session API checks, and their check
// without a session: the table of src/core, by model and wave.
#include "core/ranges.h"

#include <cstdio>

#include "vq42xx.h"

namespace vq::api {
namespace {

// What vq42xx_range and vq42xx_check look up: the model, the quantity and,
// for a wave's setting, whether the wave has it; the argument code of the
// first that is refused, else 0.
struct Lookup {
    const core::Model *model = nullptr;
    const core::Quantity *quantity = nullptr;
    int refused = 0;
};

bool IsWaveOrAny(int wave) { return wave == -1 || (wave >= VQ4210_WAVE_SINE && wave <= VQ4210_WAVE_DC); }

Lookup Find(const char *model, int quantity, int wave) {
    Lookup found{core::ModelNamed(model), core::QuantityOf(quantity)};
    if (found.model == nullptr) {
        found.refused = -1;
    } else if (found.quantity == nullptr) {
        found.refused = -2;
    } else if (!IsWaveOrAny(wave) || (wave != -1 && !core::WaveHas(*found.quantity, wave))) {
        found.refused = -3;
    }
    return found;
}

void Describe(char *target, size_t size, const char *model, int quantity, int wave, const Lookup &found) {
    if (found.refused == -1) std::snprintf(target, size, "model %s is neither the VQ4210 nor the VQ4220", model);
    if (found.refused == -2) std::snprintf(target, size, "quantity %d is unknown", quantity);
    if (found.refused == -3) {
        const char *key = found.quantity->key;
        if (IsWaveOrAny(wave)) {
            std::snprintf(target, size, "a %s wave has no %s", vq42xx_code_name(VQ42XX_CODES_WAVE, wave), key);
        } else {
            std::snprintf(target, size, "wave %d is unknown", wave);
        }
    }
}

template <std::size_t N>
void Copy(char (&field)[N], const char *text) {
    std::snprintf(field, N, "%s", text);
}

}  // namespace
}  // namespace vq::api

int VQ42XX_CALL vq42xx_range(const char *model, int quantity, int wave, struct vq42xx_range *range) {
    const vq::api::Lookup found = vq::api::Find(model, quantity, wave);
    if (found.refused != 0) return found.refused;
    if (range == nullptr) return -4;
    range->min = found.quantity->min;
    range->max = vq::core::MaxOf(*found.quantity, *found.model);
    range->default_value = found.quantity->default_value;
    vq::api::Copy(range->key, found.quantity->key);
    vq::api::Copy(range->unit, found.quantity->unit);
    vq::api::Copy(range->description, found.quantity->description);
    return 0;
}

int VQ42XX_CALL vq42xx_check(const char *model, int quantity, int wave, double value, char *reason, size_t size) {
    char text[256] = "";
    const vq::api::Lookup found = vq::api::Find(model, quantity, wave);
    int status = 0;
    if (found.refused != 0) {
        vq::api::Describe(text, sizeof text, model, quantity, wave, found);
        status = VQ42XX_ERROR_INV_PARAMETER;
    } else if (!vq::core::InRange(*found.quantity, *found.model, value)) {
        vq::core::DescribeRefusal(text, *found.quantity, *found.model, value);
        status = found.quantity->setter_code;
    }
    if (reason != nullptr && size > 0) std::snprintf(reason, size, "%s", text);
    return status;
}
