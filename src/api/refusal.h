// The reason of the last refusal each thread met on each session, for
// vq42xx_refusal_text.
#pragma once

#include "vq42xx.h"

namespace vq::api {

// Records for the calling thread that an operation on `session` returned
// `status` for the reason `text`.
void RecordRefusal(vq42xx_session session, int status, const char *text);

}  // namespace vq::api
