// The "@replay" backend: a recording (visa/recording.h) answering as the
// recorded instrument did. Its option is the recording's path, or
// "lenient:" and the path. It lists one resource, the recorded one (a
// recording of another kind of resource lists kReplayResource), and opens
// one session on it at a time; each resource manager reads the file anew and
// replays it from its start.
//
// Each write must equal the next recorded write (lenient: have its header,
// recording::CommandHeader) and gets the recorded status; each read gets the
// bytes of the next recorded read, over as many reads as the driver takes for
// them, and the recorded status with the last of them; pauses cost nothing.
// The first transfer that does not follow the recording fails with
// VI_ERROR_IO, as does every later one; `describe` says where it diverged,
// with both sides and the recording's line.
#pragma once

#include <string>

namespace vq::visa {

// The resource a replay lists when the recording holds no USB resource name.
inline constexpr const char *kReplayResource = "USB0::0xF4ED::0x0000::REPLAY::0::INSTR";

// Why the replay that `option` names does not start ("cannot read
// trace.jsonl", "trace.jsonl, line 3: ..."); empty when it starts.
std::string DescribeReplayFailure(const char *option);

}  // namespace vq::visa
