// The command-line program vq42xx.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace vq::cli {

// Runs the program on `args` (the program name not included): input for
// run -, shell and arb upload - from `in`, results to `out`, messages and the
// trace to `err`. Returns the exit status, an ExitStatus: 0 done, 1 an
// argument refused, 2 the instrument or a file failed, 3 a verification of
// the demo failed.
int Run(const std::vector<std::string> &args, std::istream &in, std::ostream &out, std::ostream &err);

}  // namespace vq::cli
