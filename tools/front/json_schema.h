// The JSON the program prints: one schema for the read-back of a channel, the
// identity of an instrument, the entries of the instrument list and errors.
// A key without a value is left out; only an error's status is null.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "front/channel_setup.h"
#include "vq42xx.h"

namespace vq::front {

// `text` as a JSON string, quotes included: valid UTF-8 as it is, control
// characters and bytes that are not UTF-8 as \u00XX.
std::string JsonString(std::string_view text);

// The shortest decimal text of a finite number, else null.
std::string JsonNumber(double value);

// {"channel":1,"wave":"square","frequency":1500,"amplitude":2,"offset":0.5,
// "phase":0,"duty":25,"output":true}: the settings the read-back has (its
// bits) and no others; with `modes`, the modes as sent under "modes"
// (ModesJson).
std::string ChannelJson(const ChannelReadback &readback, const struct vq42xx_modes *modes = nullptr);

// {"resource":...,"maker":...,"model":...,"serial":...,"firmware":...,
// "max_frequency":50000000}: the fields of struct vq42xx_identity.
std::string IdentityJson(const struct vq42xx_identity &identity);

// An entry of the instrument list: the resource, the identity's keys when
// the instrument opened, "status" and "status_name", and "error" when it
// did not open.
std::string ListEntryJson(const std::string &resource, const struct vq42xx_identity *identity, int status,
                          const std::optional<std::string> &error);

// {"error":"...","status":-2,"status_name":"ARGUMENT_2"}; status and its name
// are null when no driver status caused the error (the panel's answers carry
// both keys always).
std::string ErrorJson(const std::string &message, std::optional<int> status);

}  // namespace vq::front
