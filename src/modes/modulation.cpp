// Modulation: switched off, or on with one of six types and that type's settings.
#include "modes/modes.h"

namespace vq::modes {
namespace {

using namespace core;

// Indexed by ModulationType. Off has no keyword: only the state command goes out.
constexpr std::array<const char *, 7> kModulationTypeKeywords = {nullptr, "AM", "DSBAM", "ASK", "FM", "FSK", "PM"};
constexpr std::array<const char *, 7> kModulationShapeKeywords = {"SINE",   "SQUARE", "TRIANGLE", "UPRAMP",
                                                                  "DNRAMP", "NOISE",  "ARB"};

// The keyed types (ASK, FSK) have no modulating waveform, hence no shape.
constexpr bool CarriesShape(int func) { return func != VQ4210_MOD_ASK && func != VQ4210_MOD_FSK; }

// The parameter command of type `func` (1..6); each type lists its fields in
// its own order, and DEVI carries freqB for FM but arg for PM.
ViStatus SendParameters(int number, int func, double arg, double freqA, double freqB, const char *shape,
                        const char *src) {
    const char *type = Keyword(kModulationTypeKeywords, func);
    Command command;
    switch (func) {
        case VQ4210_MOD_AM:
            command.Format("C%i:MDWV %s,DEPTH,%f,FRQ,%f,MDSP,%s,SRC,%s\r", {number, type, arg, freqA, shape, src});
            break;
        case VQ4210_MOD_DSBAM:
            command.Format("C%i:MDWV %s,FRQ,%f,MDSP,%s,SRC,%s\r", {number, type, freqA, shape, src});
            break;
        case VQ4210_MOD_ASK:
            command.Format("C%i:MDWV %s,KFRQ,%f,SRC,%s\r", {number, type, freqA, src});
            break;
        case VQ4210_MOD_FM:
            command.Format("C%i:MDWV %s,FRQ,%f,DEVI,%f,MDSP,%s,SRC,%s\r", {number, type, freqA, freqB, shape, src});
            break;
        case VQ4210_MOD_FSK:
            command.Format("C%i:MDWV %s,KFRQ,%f,HFRQ,%f,SRC,%s\r", {number, type, freqA, freqB, src});
            break;
        case VQ4210_MOD_PM:
            command.Format("C%i:MDWV %s,DEVI,%f,FRQ,%f,MDSP,%s,SRC,%s\r", {number, type, arg, freqA, shape, src});
            break;
    }
    return command.Send();
}

}  // namespace
}  // namespace vq::modes

using namespace vq::core;
using namespace vq::modes;

int VQ4210_CALL vq4210_setModulation(int channel, int func, double arg, double freqA, double freqB, int shape,
                                     int src) {
    const bool on = func != VQ4210_MOD_OFF;
    if (!CheckArguments({Channel(channel), InTable(kModulationTypeKeywords, func),
                         InTable(kModulationShapeKeywords, shape, on && CarriesShape(func)),
                         InTable(kTriggerSourceKeywords, src, on)})) {
        return lastStatus;
    }
    const int number = ChannelNumber(channel);
    Command state;
    state.Format("C%i:MDWV STATE,%s\r", {number, Keyword(kSwitchStateKeywords, on ? VQ4210_ON : VQ4210_OFF)});
    const ViStatus state_status = state.Send();
    if (!on) return lastStatus;
    // Sent whatever the state command returned; a failed state command stays the result.
    lastStatus = FirstError(state_status,
                            SendParameters(number, func, arg, freqA, freqB, Keyword(kModulationShapeKeywords, shape),
                                           Keyword(kTriggerSourceKeywords, src)));
    return lastStatus;
}
