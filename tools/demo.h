// vq42xx demo: a guided tour of every driver function.
#pragma once

#include <ostream>
#include <string>

namespace vq::cli {

// Runs the tour against the instrument that VQ4210_VISA names, printing each
// step, and writes the plot of the downloaded waveform to `plot_path`.
// Returns kDone when every verification passed, else kUnverified; throws a
// Failure when the instrument or the plot file fails.
int RunDemo(std::ostream &out, const std::string &plot_path);

}  // namespace vq::cli
