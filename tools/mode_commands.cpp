// modulation, sweep, burst and trigger: the modes of a channel, each switched
// on with all its settings in one operation.
#include <string>

#include "commands.h"

namespace vq::cli {
namespace {

// The outer lambda declares the arguments and returns the handler, which reads them when the
// command runs. The handler holds references to the Arg objects that Add returned, so these must
// stay in place for as long as the handler can be called.
void DefineModulation(Commands &commands) {
    commands.Define(
        commands.app(), "modulation", "Switch a channel's modulation off, or on with its settings", [&](CLI::App *c) {
            Args &args = commands.args();
            const Arg &channel = AddChannel(args, c);
            const Arg &type = args.Add(c, "type", "Modulation: " + Listed(kModulationNames), nullptr, kModulationNames);
            const Arg &depth = args.Add(c, "--depth", "AM depth, %", "100");
            const Arg &freq =
                args.Add(c, "--freq", "Modulating frequency; for ask and fsk the keying frequency, Hz", "100");
            const Arg &deviation = args.Add(c, "--deviation", "FM deviation, Hz; PM deviation, deg", "100");
            const Arg &hop = args.Add(c, "--hop", "FSK hop frequency, Hz", "1M");
            const Arg &shape = args.Add(c, "--shape", "Modulating wave: " + Listed(kShapeNames), "sine", kShapeNames);
            const Arg &source = args.Add(c, "--source", "Source: " + Listed(kSourceNames), "int", kSourceNames);
            return [&](Context &ctx) {
                const int ch = DriverChannel(channel);
                const int func = Choice(type, kModulationNames);
                const std::string kind = std::string(NameOf(kModulationNames, func)) + " modulation";
                // These flags decide which arguments the type uses and which slot of the driver's
                // call each value fills. For fsk, keyed is true and shaped is false, so --freq is
                // the keying frequency, --hop is used and --shape is not.
                const bool fm = func == VQ4210_MOD_FM, pm = func == VQ4210_MOD_PM, fsk = func == VQ4210_MOD_FSK;
                const bool keyed = fsk || func == VQ4210_MOD_ASK, shaped = !keyed && func != VQ4210_MOD_OFF;
                const bool am = func == VQ4210_MOD_AM, on = func != VQ4210_MOD_OFF;
                // Each argument stands beside the condition under which the chosen type uses it. A
                // new type or option needs its entry here as well as in the choices below.
                RefuseUnused(
                    kind,
                    {{&depth, am}, {&freq, on}, {&deviation, fm || pm}, {&hop, fsk}, {&shape, shaped}, {&source, on}});
                // Fills a slot that the type does not use, so the driver gets 0 there.
                const Real none{&freq, 0.0, &limits::kFrequency};
                // --deviation serves two types through different slots: for PM it is an angle in
                // degrees and goes into arg, for FM it is a frequency in Hz and goes into freq_b.
                // FM, ASK and FSK therefore send arg as 0.
                const Real arg = pm   ? Quantity(deviation, "deg", limits::kPhaseDeviation)
                                 : am ? Quantity(depth, "%", limits::kDepth)
                                      : none;
                const Real freq_a = !on     ? none
                                    : keyed ? Quantity(freq, "Hz", limits::kKeyingFrequency)
                                            : Quantity(freq, "Hz", limits::kModulatingFrequency);
                // The second frequency is the deviation for FM and the hop frequency for FSK. For
                // FSK with the defaults, freq_a comes from --freq 100 and freq_b from --hop 1M.
                const Real freq_b = fm    ? Quantity(deviation, "Hz", limits::kFrequencyDeviation)
                                    : fsk ? Quantity(hop, "Hz", limits::kHopFrequency)
                                          : none;
                const int shape_code = shaped ? Choice(shape, kShapeNames) : 0;
                const int source_code = on ? Choice(source, kSourceNames) : 0;
                // The connection is asked for after the arguments have been read, so one that is
                // refused there ends the command before the instrument is involved.
                const Instrument &instrument = ctx.Connect();
                // In the other types freq_b is the placeholder, which has no value worth comparing
                // with the model.
                if (fm || fsk) CheckModel({&freq_b}, instrument.model());
                Expect("vq42xx_setModulation",
                       vq42xx_setModulation(instrument.session(), ch, func, arg.value, freq_a.value, freq_b.value,
                                            shape_code, source_code));
                return kDone;
            };
        });
}

// Follows the pattern of DefineModulation, but uses all its settings on every call, so there is no
// RefuseUnused. A setting the user leaves out is sent with its default: a bare sweep runs from 100
// Hz to 10k in 1 s, linear and up.
void DefineSweep(Commands &commands) {
    commands.Define(
        commands.app(), "sweep", "Switch a channel's frequency sweep on with its settings", [&](CLI::App *c) {
            Args &args = commands.args();
            const Arg &channel = AddChannel(args, c);
            const Arg &start = args.Add(c, "--start", "Start frequency, Hz", "100");
            const Arg &stop = args.Add(c, "--stop", "Stop frequency, Hz", "10k");
            const Arg &time = args.Add(c, "--time", "Sweep time, s", "1");
            const Arg &source = args.Add(c, "--source", "Trigger source: " + Listed(kSourceNames), "int", kSourceNames);
            const Arg &trigger_output =
                args.Add(c, "--trigger-output", "Trigger output: on or off", "off", kSwitchNames);
            const Arg &mode = args.Add(c, "--mode", "Law: " + Listed(kSweepModeNames), "linear", kSweepModeNames);
            const Arg &direction =
                args.Add(c, "--direction", "Direction: " + Listed(kDirectionNames), "up", kDirectionNames);
            return [&](Context &ctx) {
                const int ch = DriverChannel(channel);
                const Real f_start = Quantity(start, "Hz", limits::kSweepFrequency);
                const Real f_stop = Quantity(stop, "Hz", limits::kSweepFrequency);
                const Real s_time = Quantity(time, "s", limits::kSweepTime);
                const int src = Choice(source, kSourceNames), trig = Choice(trigger_output, kSwitchNames);
                const int law = Choice(mode, kSweepModeNames), direc = Choice(direction, kDirectionNames);
                const Instrument &instrument = ctx.Connect();
                // Both ends are checked against the connected model before anything is sent; the
                // limits applied above are the same for all models, because the model is known
                // only after Connect.
                CheckModel({&f_start, &f_stop}, instrument.model());
                Expect("vq42xx_setSweep", vq42xx_setSweep(instrument.session(), ch, f_start.value, f_stop.value,
                                                          s_time.value, src, trig, law, direc));
                return kDone;
            };
        });
}

// The phase applies to both kinds. Period, source, edge and cycles belong to ncycle, the polarity
// to gated, and RefuseUnused is told so.
void DefineBurst(Commands &commands) {
    commands.Define(commands.app(), "burst", "Switch a channel's burst on, N-cycle or gated", [&](CLI::App *c) {
        Args &args = commands.args();
        const Arg &channel = AddChannel(args, c);
        const Arg &kind = args.Add(c, "kind", "Burst: " + Listed(kBurstNames), nullptr, kBurstNames);
        const Arg &phase = args.Add(c, "--phase", "Start phase, deg", "0");
        const Arg &period = args.Add(c, "--period", "Burst period (ncycle), s", "10m");
        const Arg &source =
            args.Add(c, "--source", "Trigger source (ncycle): " + Listed(kSourceNames), "int", kSourceNames);
        const Arg &edge = args.Add(c, "--edge", "Trigger edge (ncycle): " + Listed(kEdgeNames), "off", kEdgeNames);
        const Arg &cycles = args.Add(c, "--cycles", "Cycles per burst (ncycle)", "1");
        const Arg &polarity =
            args.Add(c, "--polarity", "Gate polarity (gated): " + Listed(kPolarityNames), "pos", kPolarityNames);
        return [&](Context &ctx) {
            const int ch = DriverChannel(channel);
            const int type_b = Choice(kind, kBurstNames);
            const bool gated = type_b == VQ4210_BURST_GATED;
            const std::string named = std::string(NameOf(kBurstNames, type_b)) + " burst";
            RefuseUnused(
                named, {{&period, !gated}, {&source, !gated}, {&edge, !gated}, {&cycles, !gated}, {&polarity, gated}});
            // Every value is read and sent whatever the kind, because the driver's call has one
            // list of arguments for both. A gated burst thus passes on the defaults of the ncycle
            // settings, among them the period 10m and 1 cycle.
            const Real start_phase = Quantity(phase, "deg", limits::kStartPhase);
            const Real s_delay = Quantity(period, "s", limits::kBurstPeriod);
            const int src = Choice(source, kSourceNames), trigger_edge = Choice(edge, kEdgeNames);
            const int nb_cycl = Integer(cycles, limits::kCycles), polar = Choice(polarity, kPolarityNames);
            const vq42xx_session session = ctx.Connect().session();
            // The order here is the driver's and not that of the options: the source stands before
            // the period, and the period before the edge. Several neighbours are plain integers,
            // so the compiler would not notice a swap.
            Expect("vq42xx_setBurst", vq42xx_setBurst(session, ch, type_b, start_phase.value, src, s_delay.value,
                                                      trigger_edge, nb_cycl, polar));
            return kDone;
        };
    });
}

void DefineTrigger(Commands &commands) {
    commands.Define(commands.app(), "trigger", "Fire the manual trigger of a channel's sweep or burst",
                    [&](CLI::App *c) {
                        const Arg &channel = AddChannel(commands.args(), c);
                        const Arg &mode = commands.args().Add(c, "mode", "sweep or burst", nullptr, kTriggerNames);
                        return [&](Context &ctx) {
                            const int ch = DriverChannel(channel);
                            // The place in kTriggerNames is the meaning: 0 is the sweep and
                            // anything else the burst. Reordering the names would make the command
                            // fire the other trigger.
                            const bool sweep = Choice(mode, kTriggerNames) == 0;
                            const vq42xx_session session = ctx.Connect().session();
                            if (sweep) {
                                Expect("vq42xx_trigSweep", vq42xx_trigSweep(session, ch));
                            } else {
                                Expect("vq42xx_trigBurst", vq42xx_trigBurst(session, ch));
                            }
                            return kDone;
                        };
                    });
}

}  // namespace

// Makes the four commands known; their handlers run later, when the user has chosen one.
void DefineModeCommands(Commands &commands) {
    DefineModulation(commands);
    DefineSweep(commands);
    DefineBurst(commands);
    DefineTrigger(commands);
}

}  // namespace vq::cli
