// The name a waveform is stored under, and the check that the store's block
// header can carry it.
#pragma once

#include <string>
#include <string_view>

#include "front/outcome.h"

namespace vq::front {

// The name given with `name` (null when the user gave none), else the stem of
// the file the waveform came from, "stdin" for standard input ("-"). Throws a
// Refusal when the block header cannot carry the name (a comma or a control
// byte would change what the instrument parses, the text WAVEDATA what a
// recall takes for the samples); for a name taken from the
// file, the message points at `name_setting`, where another may be given.
std::string StoreName(const Given *name, const Given &file, std::string_view name_setting = "--name");

}  // namespace vq::front
