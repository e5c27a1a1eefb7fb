// The header of a user store as the instrument reports it: the name, the
// frequency, and the amplitude and offset that scale its sample codes.
#pragma once

#include <optional>
#include <string>

#include "front/waveform_file.h"
#include "vq42xx.h"

namespace vq::front {

inline constexpr int kFirstStoreIndex = 49;  // user store n is waveform 49 + n

struct StoreHeader {
    std::string name;
    std::optional<double> frequency;  // hertz, where the header names one
    VoltScale scale;
};

// Queries the header of user store `number` (1 to 10). Throws a Failure when
// the instrument fails or the header names no amplitude and offset.
StoreHeader ReadStoreHeader(vq42xx_session session, int number);

}  // namespace vq::front
