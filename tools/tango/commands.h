// The device's commands, as Tango commands of the class.
#pragma once

#include <tango.h>

#include <vector>

namespace vq::tango {

// Adds every command of the class to `commands`.
void AddCommands(std::vector<Tango::Command *> &commands);

}  // namespace vq::tango
