// Modulation: switched off, or on with one of six types and that type's settings.
#include "core/commands.h"
#include "modes/modes.h"

namespace vq {
namespace {

using namespace core;

// Indexed by ModulationType. Off has no keyword: only the state command goes out.
constexpr std::array<const char *, 7> kModulationTypeKeywords = {nullptr, "AM", "DSBAM", "ASK", "FM", "FSK", "PM"};
constexpr std::array<const char *, 7> kModulationShapeKeywords = {"SINE",   "SQUARE", "TRIANGLE", "UPRAMP",
                                                                  "DNRAMP", "NOISE",  "ARB"};

// The keyed types (ASK, FSK) have no modulating waveform, hence no shape.
constexpr bool CarriesShape(int func) { return func != VQ4210_MOD_ASK && func != VQ4210_MOD_FSK; }
// arg is the AM depth or the PM deviation; freqB the FM deviation or the FSK hop.
constexpr bool SendsArg(int func) { return func == VQ4210_MOD_AM || func == VQ4210_MOD_PM; }
constexpr bool SendsFreqB(int func) { return func == VQ4210_MOD_FM || func == VQ4210_MOD_FSK; }

// The parameter command of type `func` (1..6); each type lists its fields in
// its own order, and DEVI carries freqB for FM but arg for PM.
Command Parameters(int number, int func, double arg, double freqA, double freqB, const char *shape,
                   const char *src) {
    const char *type = Keyword(kModulationTypeKeywords, func);
    switch (func) {
        case VQ4210_MOD_AM:
            return Command(commands::kAm, {number, type, arg, freqA, shape, src});
        case VQ4210_MOD_DSBAM:
            return Command(commands::kDsbAm, {number, type, freqA, shape, src});
        case VQ4210_MOD_ASK:
            return Command(commands::kAsk, {number, type, freqA, src});
        case VQ4210_MOD_FM:
            return Command(commands::kFm, {number, type, freqA, freqB, shape, src});
        case VQ4210_MOD_FSK:
            return Command(commands::kFsk, {number, type, freqA, freqB, src});
        default:
            return Command(commands::kPm, {number, type, arg, freqA, shape, src});
    }
}

}  // namespace

using namespace core;
using modes::InTable;

ViStatus Connection::SetModulation(int channel, int func, double arg, double freqA, double freqB, int shape,
                                   int src) {
    const bool on = func != VQ4210_MOD_OFF;
    if (const ViStatus refused = CheckArguments(
            {Channel(channel), InTable(kModulationTypeKeywords, func), Finite(arg, on && SendsArg(func)),
             Finite(freqA, on), Finite(freqB, on && SendsFreqB(func)),
             InTable(kModulationShapeKeywords, shape, on && CarriesShape(func)),
             InTable(kTriggerSourceKeywords, src, on)});
        refused != 0) {
        return refused;
    }
    const int number = ChannelNumber(channel);
    const ViStatus state =
        Write(Command(commands::kModulationState, {number, Keyword(kSwitchStateKeywords, on ? VQ4210_ON : VQ4210_OFF)}));
    if (!on) return state;
    // Sent whatever the state command returned; a failed state command stays the result.
    return FirstError(state, Write(Parameters(number, func, arg, freqA, freqB, Keyword(kModulationShapeKeywords, shape),
                                              Keyword(kTriggerSourceKeywords, src))));
}

}  // namespace vq
