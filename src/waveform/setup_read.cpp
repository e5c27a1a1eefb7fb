// The setup read-back: asks the basic waveform and the output state of a
// channel and takes the values out of the replies.
#include <array>

#include "core/commands.h"
#include "waveform/setup_reply.h"
#include "waveform/waveform.h"

namespace vq {
namespace {

using namespace core;

// Each reply is read into a cleared area much larger than the read, so the
// text always ends with a zero byte inside it.
constexpr std::size_t kReplyAreaBytes = 500;
constexpr ViUInt32 kMaxReplyBytes = 200;
using ReplyArea = std::array<char, kReplyAreaBytes>;

}  // namespace

ViStatus Connection::Setup(int channel, int *function, double *freq, double *ampl, double *offset, double *phase,
                           double *duty, int *state) {
    if (const ViStatus refused = CheckArguments({Channel(channel)}); refused != 0) return refused;
    for (const void *output : {static_cast<void *>(function), static_cast<void *>(freq), static_cast<void *>(ampl),
                               static_cast<void *>(offset), static_cast<void *>(phase), static_cast<void *>(duty),
                               static_cast<void *>(state)}) {
        if (output == nullptr) return visa::VI_ERROR_INV_PARAMETER;
    }
    waveform::SetupValues values;
    ReplyArea area;
    // Both queries are asked and both replies parsed whatever the statuses;
    // the result is the first error, else the status of the last read. A
    // query that gets no reply of its own ends the call, the outputs
    // untouched.
    const QueryResult waveform = Query(Command(commands::kBasicQuery, {ChannelNumber(channel)}), area, kMaxReplyBytes);
    if (!waveform.answered) return waveform.status;
    waveform::ReadWaveformReply(area, values);
    const QueryResult output = Query(Command(commands::kOutputQuery, {ChannelNumber(channel)}), area, kMaxReplyBytes);
    if (!output.answered) return output.status;
    values.state = waveform::ReportsOutputOn(area) ? VQ4210_ON : VQ4210_OFF;

    *function = values.function;
    *freq = values.freq;
    *ampl = values.ampl;
    *offset = values.offset;
    *phase = values.phase;
    *duty = values.duty;
    *state = values.state;
    return FirstError(waveform.status, output.status);
}

}  // namespace vq
