// The session API's checks of the values a request gives, made before
// anything is sent, so that the panel refuses exactly what the driver
// refuses, with the driver's refusal text and argument code.
#pragma once

#include <string>

#include "front/outcome.h"

namespace vq::panel {

// Checks `given` as the value of `quantity` (a vq42xx_quantity) on `model`
// ("VQ4210", "VQ4220"; empty: the widest of the models) for `wave` (-1: any
// wave). Throws a Refusal with the driver's reason; a value that is no
// number in the quantity's unit is refused as the front ends refuse it.
// Returns the value.
double CheckByDriver(const std::string &model, int quantity, int wave, const front::Given &given);

// As CheckByDriver, for a value that may be absent (null: nothing to check).
void CheckIfGiven(const std::string &model, int quantity, int wave, const front::Given *given);

}  // namespace vq::panel
