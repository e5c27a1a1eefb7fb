// Plots of arbitrary waveforms as SVG images.
#pragma once

#include <ostream>
#include <string_view>
#include <vector>

namespace vq::front {

// Draws `points`, 14-bit sample codes, over the full sample range with a grid
// and labelled axes, titled `title`. Where there are more points than pixel
// columns, each column draws the lowest and the highest point it covers, so
// that no peak is lost.
void WriteWaveformSvg(std::ostream &out, const std::vector<int> &points, std::string_view title);

}  // namespace vq::front
