// The read-back parse as it searched before the one-pass scan: each key
// looked for on its own from the reply's start. Kept as the fuzzer's oracle.
#pragma once

#include <span>

#include "waveform/setup_reply.h"

namespace vq::fuzz {

waveform::BasicKeys ReferenceKeys(std::span<const char> reply);
void ReferenceWaveformReply(std::span<const char> reply, waveform::SetupValues &values);

}  // namespace vq::fuzz
