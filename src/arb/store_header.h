// The header of a download reply: the store's name, frequency, amplitude and
// offset in front of the sample data. Parsing only, no I/O.
#pragma once

#include <span>
#include <string_view>

namespace vq::arb {

struct StoreHeader {
    std::string_view name;  // into the reply
    double frequency = 0.0, amplitude = 0.0, offset = 0.0;
};

// Reads the header of `reply`, the bytes in front of the first "WAVEDATA"
// (case significant, the decoder's marker): the name stands between "WVNM,"
// and the last ",TYPE," (a name may hold commas); the numbers behind
// ",FREQ,", ",AMPL," and ",OFST," behind that, units ignored. False, `header`
// unchanged, when the reply lacks any of them; nothing outside `reply` is read.
bool ReadStoreHeader(std::span<const char> reply, StoreHeader &header);

}  // namespace vq::arb
