// Frequency sweep and burst, switched on with their settings, and their manual
// triggers.
#include <type_traits>

#include "core/commands.h"
#include "core/operation.h"
#include "modes/modes.h"

namespace vq::modes {
namespace {

using namespace core;

// A caller's number is a position in these tables, checked by InTable before Keyword turns it into
// the word that is sent, so reordering the words would change what a number means: law 1 sends
// LOG.
constexpr std::array<const char *, 2> kSweepLawKeywords = {"LINE", "LOG"};
constexpr std::array<const char *, 2> kSweepDirectionKeywords = {"UP", "DOWN"};
constexpr std::array<const char *, 2> kBurstKindKeywords = {"NCYC", "GATE"};
constexpr std::array<const char *, 2> kBurstPolarityKeywords = {"POS", "NEG"};
constexpr std::array<const char *, 3> kTriggerEdgeKeywords = {"OFF", "RISE", "FALL"};

// Sends the off command `tmpl` of the mode that `Member` records.
template <auto Member>
ViStatus SwitchOff(Connection &connection, int channel, const char *tmpl) {
    // The check comes first: on a refused channel nothing is sent and no record is touched.
    if (const ViStatus refused = CheckArguments({Channel(channel)}); refused != 0) return refused;
    const ViStatus status = connection.Write(Command(tmpl, {ChannelNumber(channel)}));
    auto &record = connection.sent_modes(channel).*Member;
    // decltype(record) is a reference type, so the reference is stripped to name the record type
    // that InState builds. One body thus serves both sweep and burst.
    Remember(record, status, InState<std::remove_reference_t<decltype(record)>>(VQ42XX_MODE_OFF));
    return status;
}

}  // namespace

using namespace core;

ViStatus SetSweep(Connection &connection, int channel, double start, double stop, double time, int source,
                  int trigger_output, int law, int direction) {
    if (const ViStatus refused = CheckArguments(
            {Channel(channel), Finite(connection, start), Finite(connection, stop), Finite(connection, time),
             InTable(kTriggerSourceKeywords, source), InTable(kSwitchStateKeywords, trigger_output),
             InTable(kSweepLawKeywords, law), InTable(kSweepDirectionKeywords, direction)});
        refused != 0) {
        return refused;
    }
    // The command takes time, stop, start, the reverse of the parameter order, while the record
    // below takes start, stop, time. All three are doubles, so the compiler would accept a swap.
    const ViStatus status = connection.Write(
        Command(commands::kSweep, {ChannelNumber(channel), time, stop, start, Keyword(kTriggerSourceKeywords, source),
                                   Keyword(kSwitchStateKeywords, trigger_output), Keyword(kSweepLawKeywords, law),
                                   Keyword(kSweepDirectionKeywords, direction)}));
    Remember(connection.sent_modes(channel).sweep, status,
             {VQ42XX_MODE_ON, start, stop, time, source, trigger_output, law, direction});
    return status;
}

ViStatus SetBurst(Connection &connection, int channel, int burst_kind, double phase, int source, double period,
                  int edge, int cycles, int polarity) {
    // The kind decides which settings count: a gated burst uses polarity, the other kind source,
    // period, edge and cycles. The checks below take the same condition, so a setting that the
    // kind does not send cannot refuse the call.
    const bool gated = burst_kind == VQ4210_BURST_GATED;
    if (const ViStatus refused = CheckArguments(
            {Channel(channel), InTable(kBurstKindKeywords, burst_kind), Finite(connection, phase),
             InTable(kTriggerSourceKeywords, source, !gated), Finite(connection, period, !gated),
             InTable(kTriggerEdgeKeywords, edge, !gated), InTable(kBurstPolarityKeywords, polarity, gated)});
        refused != 0) {
        return refused;
    }
    Command command(commands::kBurstHead, {ChannelNumber(channel), Keyword(kBurstKindKeywords, burst_kind), phase});
    if (gated) {
        // Each tail template gets the text built so far as its first value, so the head has to be
        // formatted before the tail.
        command.Format(commands::kBurstGatedTail, {command.text(), Keyword(kBurstPolarityKeywords, polarity)});
    } else {
        command.Format(commands::kBurstNCycleTail, {command.text(), period, Keyword(kTriggerSourceKeywords, source),
                                                    Keyword(kTriggerEdgeKeywords, edge), cycles});
    }
    const ViStatus status = connection.Write(command);
    // Settings that the kind does not send are recorded as 0, whatever the caller passed: a gated
    // burst given period 2.5 is recorded with period 0.0.
    Remember(connection.sent_modes(channel).burst, status,
             gated ? vq42xx_burst_sent{VQ42XX_MODE_ON, burst_kind, phase, 0.0, 0, 0, 0, polarity}
                   : vq42xx_burst_sent{VQ42XX_MODE_ON, burst_kind, phase, period, source, edge, cycles, 0});
    return status;
}

ViStatus SweepOff(Connection &connection, int channel) {
    return SwitchOff<&vq42xx_modes::sweep>(connection, channel, commands::kSweepOff);
}

ViStatus BurstOff(Connection &connection, int channel) {
    return SwitchOff<&vq42xx_modes::burst>(connection, channel, commands::kBurstOff);
}

// Hands over no mode record, unlike SetSweep and SweepOff: a trigger changes none of the recorded
// settings.
ViStatus TrigSweep(Connection &connection, int channel) {
    return SendChecked(connection, {Channel(channel)}, commands::kSweepTrigger, {ChannelNumber(channel)});
}

ViStatus TrigBurst(Connection &connection, int channel) {
    return SendChecked(connection, {Channel(channel)}, commands::kBurstTrigger, {ChannelNumber(channel)});
}

}  // namespace vq::modes
