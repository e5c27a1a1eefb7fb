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

// Clears `area`, sends the query `query_template` for `channel` and reads the
// reply's first kMaxReplyBytes into `area`; the rest of a longer reply is read
// and dropped, so that the next query meets its own reply. Returns the first
// error of the exchange, else the status of the first read.
ViStatus Ask(const char *query_template, int channel, ReplyArea &area) {
    area.fill('\0');
    Command query;
    query.Format(query_template, {ChannelNumber(channel)});
    const ViStatus written = query.Send();
    const ViStatus read =
        visa::viRead(instrSession, reinterpret_cast<unsigned char *>(area.data()), kMaxReplyBytes, nullptr);
    std::size_t dropped = 0;
    return FirstError(written, FirstError(ReadRestOfReply(read, nullptr, dropped), read));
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
    // the result is the first error, else the status of the last read.
    const ViStatus waveform = Ask("C%i:BSWV?\r", channel, area);
    ReadWaveformReply(area, values);
    const ViStatus output = Ask("C%i:OUTP?\r", channel, area);
    values.state = ReportsOutputOn(area) ? VQ4210_ON : VQ4210_OFF;
    lastStatus = FirstError(waveform, output);

    *function = values.function;
    *freq = values.freq;
    *ampl = values.ampl;
    *offset = values.offset;
    *phase = values.phase;
    *duty = values.duty;
    *state = values.state;
    return lastStatus;
}
