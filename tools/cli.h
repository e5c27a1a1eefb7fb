// The command-line program vq42xx.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vq::cli {

// Runs the program on `args` (the program name not included): results go to
// `out`, messages and the trace to `err`. Returns the exit status, an
// ExitStatus: 0 done, 1 an argument refused, 2 the instrument or a file
// failed, 3 a verification of the demo failed.
int Run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

}  // namespace vq::cli
