/*
 * Turns the driver library's range and check calls into a parsed number or a Refusal. The range
 * comes first because its unit is needed to read the text; only then can the driver judge the
 * number.
 */
#include "library_checks.h"

#include "front/settings.h"
#include "vq42xx.h"

namespace vq::panel {

double CheckByDriver(const std::string &model, int quantity, int wave, const front::Given &given) {
    const char *model_name = model.empty() ? nullptr : model.c_str();
    struct vq42xx_range range {};
    if (vq42xx_range(model_name, quantity, wave, &range) != 0) {
        throw front::Refusal(given.name + " refused: the driver knows no range of it here");
    }
    const double value = front::Number(given, range.unit);
    char reason[256];
    // On refusal the driver's text in reason becomes the message.
    const int code = vq42xx_check(model_name, quantity, wave, value, reason, sizeof reason);
    if (code != 0) throw front::Refusal(reason, code);
    return value;
}

void CheckIfGiven(const std::string &model, int quantity, int wave, const front::Given *given) {
    if (given != nullptr) CheckByDriver(model, quantity, wave, *given);
}

}  // namespace vq::panel
