/*
 * Turns status codes of the session API into words: TextsOf supplies the reason and description
 * that the device raises, and FaultCause the opening words of its FAULT status.
 */
#include "status.h"

#include <array>

namespace vq::tango {

StatusTexts TextsOf(vq42xx_session session, int status) {
    std::array<char, 256> text{};
    // When this call reports an error, the generic text stands in; Vq42xx::Check compares with
    // that same text to decide whether to name the argument itself.
    if (vq42xx_refusal_text(session, status, text.data(), text.size()) < VQ42XX_SUCCESS) {
        return {vq42xx_status_name(status), vq42xx_status_text(status)};
    }
    return {vq42xx_status_name(status), text.data()};
}

const char *FaultCause(int status) {
    switch (status) {
        case VQ42XX_ERROR_RSRC_NFOUND:
        case VQ42XX_ERROR_INV_RSRC_NAME:
            return "No instrument";
        case VQ42XX_ERROR_RSRC_LOCKED:
        case VQ42XX_ERROR_RSRC_BUSY:
            return "Locked";
        case VQ42XX_ERROR_CONN_LOST:
        case VQ42XX_ERROR_IO:
            return "Lost";
        case VQ42XX_ERROR_TMO:
            return "Time-out";
        case VQ42XX_ERROR_LIBRARY_NFOUND:
            return "No VISA library";
        case VQ42XX_ERROR_UNKNOWN_MODEL:
            return "Unknown model";
        default:
            return "Failed";
    }
}

}  // namespace vq::tango
