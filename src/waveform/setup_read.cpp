// The setup read-back: asks the basic waveform and the output state of a
// channel and takes the values out of the replies.
#include <array>

#include "waveform/setup_reply.h"
#include "waveform/waveform.h"

namespace vq::waveform {
namespace {

using namespace core;

// Each reply is read into a cleared area much larger than the read, so the
// text always ends with a zero byte inside it.
constexpr std::size_t kReplyAreaBytes = 500;
constexpr visa::ViUInt32 kMaxReplyBytes = 200;
using ReplyArea = std::array<char, kReplyAreaBytes>;

// A reply that filled the read is read on and dropped, so that the next
// query's read meets its own reply; bounded, so that a device that keeps
// sending cannot hold the call.
constexpr int kMaxDiscardReads = 8;

void DiscardRestOfReply(ViStatus read_status) {
    unsigned char discarded[kMaxReplyBytes];
    for (int reads = 0; read_status == visa::VI_SUCCESS_MAX_CNT && reads < kMaxDiscardReads; ++reads) {
        read_status = visa::viRead(instrSession, discarded, sizeof discarded, nullptr);
    }
}

// Clears `area`, sends the query `query_template` for `channel` and reads the
// reply into `area`, storing each status in lastStatus.
void Ask(const char *query_template, int channel, ReplyArea &area) {
    area.fill('\0');
    Command query;
    query.Format(query_template, {ChannelNumber(channel)});
    query.Send();
    lastStatus = visa::viRead(instrSession, reinterpret_cast<unsigned char *>(area.data()), kMaxReplyBytes, nullptr);
    DiscardRestOfReply(lastStatus);
}

}  // namespace
}  // namespace vq::waveform

using namespace vq::core;
using namespace vq::waveform;

int VQ4210_CALL vq4210_Setup(int channel, int *function, double *freq, double *ampl, double *offset, double *phase,
                             double *duty, int *state) {
    if (!CheckArguments({Channel(channel)})) return lastStatus;
    SetupValues values;
    ReplyArea area;
    // Both queries are asked and both replies parsed whatever the statuses;
    // the result is that of the last read.
    Ask("C%i:BSWV?\r", channel, area);
    ReadWaveformReply(area, values);
    Ask("C%i:OUTP?\r", channel, area);
    values.state = ReportsOutputOn(area) ? VQ4210_ON : VQ4210_OFF;

    *function = values.function;
    *freq = values.freq;
    *ampl = values.ampl;
    *offset = values.offset;
    *phase = values.phase;
    *duty = values.duty;
    *state = values.state;
    return lastStatus;
}
