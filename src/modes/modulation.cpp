// Modulation: switched off, or on with one of six types and that type's settings.
#include "core/commands.h"
#include "core/operation.h"
#include "modes/modes.h"

namespace vq::modes {
namespace {

using namespace core;

// Indexed by ModulationType. Off has no keyword: only the state command goes out.
constexpr std::array<const char *, 7> kModulationTypeKeywords = {nullptr, "AM", "DSBAM", "ASK", "FM", "FSK", "PM"};
constexpr std::array<const char *, 7> kModulationShapeKeywords = {"SINE",   "SQUARE", "TRIANGLE", "UPRAMP",
                                                                  "DNRAMP", "NOISE",  "ARB"};

// The keyed types (ASK, FSK) have no modulating waveform, hence no shape.
constexpr bool CarriesShape(int type) { return type != VQ4210_MOD_ASK && type != VQ4210_MOD_FSK; }
constexpr bool SendsDepthOrPhaseDeviation(int type) { return type == VQ4210_MOD_AM || type == VQ4210_MOD_PM; }
constexpr bool SendsDeviationOrHopFrequency(int type) { return type == VQ4210_MOD_FM || type == VQ4210_MOD_FSK; }

// The parameter command of `type` (1..6); each type lists its fields in its
// own order, and DEVI carries the frequency deviation for FM but the phase
// deviation for PM.
Command Parameters(int number, int type, double depth_or_phase_deviation, double frequency,
                   double deviation_or_hop_frequency, const char *shape, const char *source) {
    const char *keyword = Keyword(kModulationTypeKeywords, type);
    switch (type) {
        case VQ4210_MOD_AM:
            return Command(commands::kAm, {number, keyword, depth_or_phase_deviation, frequency, shape, source});
        case VQ4210_MOD_DSBAM:
            return Command(commands::kDsbAm, {number, keyword, frequency, shape, source});
        case VQ4210_MOD_ASK:
            return Command(commands::kAsk, {number, keyword, frequency, source});
        case VQ4210_MOD_FM:
            return Command(commands::kFm, {number, keyword, frequency, deviation_or_hop_frequency, shape, source});
        case VQ4210_MOD_FSK:
            return Command(commands::kFsk, {number, keyword, frequency, deviation_or_hop_frequency, source});
        default:
            return Command(commands::kPm, {number, keyword, depth_or_phase_deviation, frequency, shape, source});
    }
}

// The record of a modulation switched on: each setting in its own field,
// those the type does not send 0.
vq42xx_modulation_sent Sent(int type, double depth_or_phase_deviation, double frequency,
                            double deviation_or_hop_frequency, int shape, int source) {
    auto sent = InState<vq42xx_modulation_sent>(VQ42XX_MODE_ON);
    sent.type = type;
    sent.frequency = frequency;
    sent.source = source;
    if (CarriesShape(type)) sent.shape = shape;
    if (type == VQ4210_MOD_AM) sent.depth = depth_or_phase_deviation;
    if (type == VQ4210_MOD_PM) sent.deviation = depth_or_phase_deviation;
    if (type == VQ4210_MOD_FM) sent.deviation = deviation_or_hop_frequency;
    if (type == VQ4210_MOD_FSK) sent.hop_frequency = deviation_or_hop_frequency;
    return sent;
}

}  // namespace

using namespace core;

ViStatus SetModulation(Connection &connection, int channel, int type, double depth_or_phase_deviation, double frequency,
                       double deviation_or_hop_frequency, int shape, int source) {
    const bool on = type != VQ4210_MOD_OFF;
    if (const ViStatus refused =
            CheckArguments({Channel(channel), InTable(kModulationTypeKeywords, type),
                            Finite(connection, depth_or_phase_deviation, on && SendsDepthOrPhaseDeviation(type)),
                            Finite(connection, frequency, on),
                            Finite(connection, deviation_or_hop_frequency, on && SendsDeviationOrHopFrequency(type)),
                            InTable(kModulationShapeKeywords, shape, on && CarriesShape(type)),
                            InTable(kTriggerSourceKeywords, source, on)});
        refused != 0) {
        return refused;
    }
    const int number = ChannelNumber(channel);
    vq42xx_modulation_sent &record = connection.sent_modes(channel).modulation;
    const ViStatus state = connection.Write(
        Command(commands::kModulationState, {number, Keyword(kSwitchStateKeywords, on ? VQ4210_ON : VQ4210_OFF)}));
    if (!on) {
        Remember(record, state, InState<vq42xx_modulation_sent>(VQ42XX_MODE_OFF));
        return state;
    }
    // Sent whatever the state command returned; a failed state command stays the result.
    const ViStatus status =
        FirstError(state, connection.Write(Parameters(
                              number, type, depth_or_phase_deviation, frequency, deviation_or_hop_frequency,
                              Keyword(kModulationShapeKeywords, shape), Keyword(kTriggerSourceKeywords, source))));
    Remember(record, status,
             Sent(type, depth_or_phase_deviation, frequency, deviation_or_hop_frequency, shape, source));
    return status;
}

}  // namespace vq::modes
