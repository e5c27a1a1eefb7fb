// The setup read-back: asks the basic waveform and the output state of a
// channel and takes the values out of the replies.
#include <array>

#include "core/commands.h"
#include "waveform/setup_reply.h"
#include "waveform/waveform.h"

namespace vq::waveform {
namespace {

using namespace core;

// Each reply is read into a cleared area much larger than the read, so the
// text always ends with a zero byte inside it.
constexpr std::size_t kReplyAreaBytes = 500;
constexpr ViUInt32 kMaxReplyBytes = 200;
using ReplyArea = std::array<char, kReplyAreaBytes>;

}  // namespace

using namespace core;

ReadBackResult ReadBack(Connection &connection, int channel) {
    ReplyArea area;
    ReadBackResult result;
    // Both queries are asked and both replies parsed whatever the statuses;
    // the result is the first error, else the status of the last read. A
    // query that gets no reply of its own ends the read-back, unanswered.
    const Connection::QueryResult basic =
        connection.Query(Command(commands::kBasicQuery, {ChannelNumber(channel)}), area, kMaxReplyBytes);
    result.status = basic.status;
    if (!basic.answered) return result;
    result.keys = ReadBasicKeys(area);
    const Connection::QueryResult switched =
        connection.Query(Command(commands::kOutputQuery, {ChannelNumber(channel)}), area, kMaxReplyBytes);
    result.status = switched.status;
    if (!switched.answered) return result;
    result.answered = true;
    result.output_on = ReportsOutputOn(area);
    result.status = FirstError(basic.status, switched.status);
    return result;
}

ViStatus Setup(Connection &connection, int channel, int *wave, double *frequency, double *amplitude, double *offset,
               double *phase, double *duty, int *output) {
    if (const ViStatus refused = CheckArguments({Channel(channel)}); refused != 0) return refused;
    for (const void *result : {static_cast<void *>(wave), static_cast<void *>(frequency),
                               static_cast<void *>(amplitude), static_cast<void *>(offset), static_cast<void *>(phase),
                               static_cast<void *>(duty), static_cast<void *>(output)}) {
        if (result == nullptr) return visa::VI_ERROR_INV_PARAMETER;
    }
    const ReadBackResult read = ReadBack(connection, channel);
    if (!read.answered) return read.status;
    SetupValues values;
    TakeWaveformKeys(read.keys, values);
    *wave = values.function;
    *frequency = values.freq;
    *amplitude = values.ampl;
    *offset = values.offset;
    *phase = values.phase;
    *duty = values.duty;
    *output = read.output_on ? VQ4210_ON : VQ4210_OFF;
    return read.status;
}

}  // namespace vq::waveform
