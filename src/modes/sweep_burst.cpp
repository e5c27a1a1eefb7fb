// Frequency sweep and burst, switched on with their settings, and their manual
// triggers.
#include "modes/modes.h"

namespace vq::modes {
namespace {

using namespace core;

constexpr std::array<const char *, 2> kSweepModeKeywords = {"LINE", "LOG"};
constexpr std::array<const char *, 2> kSweepDirectionKeywords = {"UP", "DOWN"};
constexpr std::array<const char *, 2> kBurstTypeKeywords = {"NCYC", "GATE"};
constexpr std::array<const char *, 2> kBurstPolarityKeywords = {"POS", "NEG"};
constexpr std::array<const char *, 3> kTriggerEdgeKeywords = {"OFF", "RISE", "FALL"};

// A manual trigger: the channel alone fills the mode's trigger command.
ViStatus FireManualTrigger(int channel, const char *tmpl) {
    return SendChecked({Channel(channel)}, tmpl, {ChannelNumber(channel)});
}

}  // namespace
}  // namespace vq::modes

using namespace vq::core;
using namespace vq::modes;

int VQ4210_CALL vq4210_setSweep(int channel, double fStart, double fStop, double sTime, int src, int trig, int mode,
                                int direc) {
    return SendChecked({Channel(channel), InTable(kTriggerSourceKeywords, src), InTable(kSwitchStateKeywords, trig),
                        InTable(kSweepModeKeywords, mode), InTable(kSweepDirectionKeywords, direc)},
                       "C%i:SWWV STATE,ON,TIME,%f,STOP,%f,START,%f,TRSR,%s,TRMD,%s,SWMD,%s,DIR,%s\r",
                       {ChannelNumber(channel), sTime, fStop, fStart, Keyword(kTriggerSourceKeywords, src),
                        Keyword(kSwitchStateKeywords, trig), Keyword(kSweepModeKeywords, mode),
                        Keyword(kSweepDirectionKeywords, direc)});
}

int VQ4210_CALL vq4210_setBurst(int channel, int typeB, double phase, int src, double sDelay, int Edge, int nbCycl,
                                int Polar) {
    const bool gated = typeB == VQ4210_BURST_GATED;
    if (!CheckArguments({Channel(channel), InTable(kBurstTypeKeywords, typeB),
                         InTable(kTriggerSourceKeywords, src, !gated), InTable(kTriggerEdgeKeywords, Edge, !gated),
                         InTable(kBurstPolarityKeywords, Polar, gated)})) {
        return lastStatus;
    }
    Command command;
    command.Format("C%i:BTWV STATE,ON,GATE_NCYC,%s,STPS,%f",
                   {ChannelNumber(channel), Keyword(kBurstTypeKeywords, typeB), phase});
    if (gated) {
        command.Format("%s,PLRT,%s\r", {command.text(), Keyword(kBurstPolarityKeywords, Polar)});
    } else {
        command.Format("%s,PRD,%f,TRSR,%s,TRMD,%s,TIME,%i\r",
                       {command.text(), sDelay, Keyword(kTriggerSourceKeywords, src),
                        Keyword(kTriggerEdgeKeywords, Edge), nbCycl});
    }
    return command.Send();
}

int VQ4210_CALL vq4210_trigSweep(int channel) { return FireManualTrigger(channel, "C%i:SWWV MTRIG,ON\r"); }

int VQ4210_CALL vq4210_trigBurst(int channel) { return FireManualTrigger(channel, "C%i:BTWV MTRIG,ON\r"); }
