// vq42xx demo: a guided tour of the session API's instrument operations.
#pragma once

#include <ostream>
#include <string>

#include "front/instrument.h"

namespace vq::cli {

// The program is one of the front ends: their shared modules are its own.
using namespace front;

// Runs the tour against the first instrument of `target.backend`, printing
// each step, and writes the plot of the downloaded waveform to `plot_path`,
// whole or not at all (file_output.h). Returns kDone when every verification
// passed, else kUnverified; throws a Failure when the instrument or the plot
// file fails, for a plot file that cannot be (a directory) before the tour.
int RunDemo(std::ostream &out, const std::string &plot_path, const Target &target);

}  // namespace vq::cli
