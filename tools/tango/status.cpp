#include "status.h"

namespace vq::tango {

// The session API names refusals by argument only; once it gives the range
// and the model it checked against, this is the one place that asks for it.
StatusTexts TextsOf(vq42xx_session, int status) { return {vq42xx_status_name(status), vq42xx_status_text(status)}; }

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
