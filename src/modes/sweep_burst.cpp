// Frequency sweep and burst, switched on with their settings, and their manual
// triggers.
#include "core/commands.h"
#include "modes/modes.h"

namespace vq {
namespace {

using namespace core;

constexpr std::array<const char *, 2> kSweepModeKeywords = {"LINE", "LOG"};
constexpr std::array<const char *, 2> kSweepDirectionKeywords = {"UP", "DOWN"};
constexpr std::array<const char *, 2> kBurstTypeKeywords = {"NCYC", "GATE"};
constexpr std::array<const char *, 2> kBurstPolarityKeywords = {"POS", "NEG"};
constexpr std::array<const char *, 3> kTriggerEdgeKeywords = {"OFF", "RISE", "FALL"};

}  // namespace

using namespace core;
using modes::InTable;

ViStatus Connection::SetSweep(int channel, double fStart, double fStop, double sTime, int src, int trig, int mode,
                              int direc) {
    return SendChecked({Channel(channel), Finite(fStart), Finite(fStop), Finite(sTime),
                        InTable(kTriggerSourceKeywords, src), InTable(kSwitchStateKeywords, trig),
                        InTable(kSweepModeKeywords, mode), InTable(kSweepDirectionKeywords, direc)},
                       commands::kSweep,
                       {ChannelNumber(channel), sTime, fStop, fStart, Keyword(kTriggerSourceKeywords, src),
                        Keyword(kSwitchStateKeywords, trig), Keyword(kSweepModeKeywords, mode),
                        Keyword(kSweepDirectionKeywords, direc)});
}

ViStatus Connection::SetBurst(int channel, int typeB, double phase, int src, double sDelay, int edge, int nbCycl,
                              int polar) {
    const bool gated = typeB == VQ4210_BURST_GATED;
    if (const ViStatus refused = CheckArguments(
            {Channel(channel), InTable(kBurstTypeKeywords, typeB), Finite(phase),
             InTable(kTriggerSourceKeywords, src, !gated), Finite(sDelay, !gated),
             InTable(kTriggerEdgeKeywords, edge, !gated), InTable(kBurstPolarityKeywords, polar, gated)});
        refused != 0) {
        return refused;
    }
    Command command(commands::kBurstHead, {ChannelNumber(channel), Keyword(kBurstTypeKeywords, typeB), phase});
    if (gated) {
        command.Format(commands::kBurstGatedTail, {command.text(), Keyword(kBurstPolarityKeywords, polar)});
    } else {
        command.Format(commands::kBurstNCycleTail, {command.text(), sDelay, Keyword(kTriggerSourceKeywords, src),
                                                    Keyword(kTriggerEdgeKeywords, edge), nbCycl});
    }
    return Write(command);
}

ViStatus Connection::TrigSweep(int channel) {
    return SendChecked({Channel(channel)}, commands::kSweepTrigger, {ChannelNumber(channel)});
}

ViStatus Connection::TrigBurst(int channel) {
    return SendChecked({Channel(channel)}, commands::kBurstTrigger, {ChannelNumber(channel)});
}

}  // namespace vq
