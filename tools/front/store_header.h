// A user store as the session API recalls it: its samples and the header of
// its reply, the name, the frequency, and the amplitude and offset that scale
// its sample codes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "front/waveform_file.h"
#include "vq42xx.h"

namespace vq::front {

struct StoreHeader {
    std::string name;
    std::optional<double> frequency;  // hertz
    VoltScale scale;
};

struct RecalledStore {
    std::vector<int> codes;
    StoreHeader header;
};

// Recalls user store `number` (1 to 10). Throws a Failure when the
// instrument fails or the reply holds no whole header.
RecalledStore RecallStore(vq42xx_session session, int number);

// The samples alone, which need no header (the header is left empty).
RecalledStore RecallCodes(vq42xx_session session, int number);

// The header alone, from the same recall.
StoreHeader ReadStoreHeader(vq42xx_session session, int number);

}  // namespace vq::front
