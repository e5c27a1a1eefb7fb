// The name and a short English text of every status the driver returns.
#pragma once

#include "visa/visa.h"

namespace vq::api {

struct StatusDescription {
    const char *name;  // "VI_ERROR_TMO", "ARGUMENT_2", "UNKNOWN"
    const char *text;
};

StatusDescription DescribeStatus(visa::ViStatus status);

}  // namespace vq::api
