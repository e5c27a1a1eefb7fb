// modulation, sweep, burst and trigger: the modes of a channel, each switched
// on with all its settings in one operation.
#include <array>
#include <string>

#include "cli/commands.h"

namespace vq::cli {

namespace {

// Registers four subcommands, each in two phases. Its Define function declares the arguments and
// returns a lambda that does the work once the command is run. The modulation, sweep and burst
// lambdas follow one path: resolve the channel, then either refuse stray settings and send the off
// call, or have a Check function turn the typed arguments into a call struct and hand that to a
// Send function. Trigger has neither an off form nor settings. The arguments are resolved before
// ctx.Connect() is called, so a command line refused on the way opens no connection for it.
constexpr std::array<const char *, 1> kOffNames = {"off"};
constexpr std::array<const char *, 3> kBurstKindsAndOff = {"ncycle", "gated", "off"};
// The position of "off" in kBurstKindsAndOff: ncycle is 0, gated 1, off 2. The two must change
// together, or DefineBurst would take another kind for off.
constexpr int kBurstOff = 2;

// Ignores case, so OFF and Off switch off as well.
bool SwitchesOff(const Arg &named) { return EqualsNoCase(named.text, "off"); }

// Refuses a setting given beside off, which takes none.
void RefuseSettingsOfOff(const std::string &mode, std::initializer_list<const Arg *> settings) {
    // Asks given() and not for a value, because these options have defaults: a plain "sweep off"
    // must pass although each option still holds its default text. The first given setting in list
    // order is the one named in the refusal.
    for (const Arg *setting : settings) {
        if (setting->given()) Refuse(*setting, mode + " off takes no settings");
    }
}

// The Arg references are locals of the declaring lambda, yet the returned lambda captures them by
// reference and runs later. That works because they refer to objects kept by commands.args(),
// which therefore have to stay in place until the command has run.
void DefineModulation(Commands &commands) {
    commands.Define(
        commands.app(), "modulation", "Switch a channel's modulation off, or on with its settings", [&](CLI::App *c) {
            Args &args = commands.args();
            const Arg &channel = AddChannel(args, c);
            const Arg &type = args.Add(c, "type", "Modulation: " + Listed(kModulationNames), nullptr, kModulationNames);
            const Arg &depth = args.Add(c, "--depth", "AM depth, %", defaults::kDepth);
            const Arg &freq =
                args.Add(c, "--frequency,--freq", "Modulating frequency; for ask and fsk the keying frequency, Hz",
                         defaults::kModulatingFrequency);
            const Arg &deviation =
                args.Add(c, "--deviation", "FM deviation, Hz; PM deviation, deg", defaults::kDeviation);
            const Arg &hop = args.Add(c, "--hop-frequency,--hop", "FSK hop frequency, Hz", defaults::kHop);
            const Arg &shape =
                args.Add(c, "--shape", "Modulating wave: " + Listed(kShapeNames), defaults::kShape, kShapeNames);
            const Arg &source =
                args.Add(c, "--source", "Source: " + Listed(kSourceNames), defaults::kSource, kSourceNames);
            return [&](Context &ctx) {
                const int ch = DriverChannel(channel);
                if (SwitchesOff(type)) {
                    // Lists every option declared above except the channel and the type. An option
                    // added to the command belongs here too, or it would be silently ignored
                    // beside off.
                    RefuseSettingsOfOff("modulation", {&depth, &freq, &deviation, &hop, &shape, &source});
                    Expect("vq42xx_modulation_off", vq42xx_modulation_off(ctx.Connect().session(), ch));
                    return kDone;
                }
                // The values are matched to the fields by position, and all come from the same
                // typed() member, so two swapped entries may compile without a complaint. Keep the
                // order of the struct that CheckModulation takes.
                const ModulationCall call = CheckModulation(
                    type, {depth.typed(), freq.typed(), deviation.typed(), hop.typed(), shape.typed(), source.typed()});
                // Connects only now, after the check has passed. The model goes along because
                // sending a modulation takes it, as sending a sweep does; burst and trigger need
                // just the session.
                const Instrument &instrument = ctx.Connect();
                SendModulation(instrument.session(), instrument.model(), ch, call);
                return kDone;
            };
        });
}

void DefineSweep(Commands &commands) {
    commands.Define(
        commands.app(), "sweep", "Switch a channel's frequency sweep off, or on with its settings", [&](CLI::App *c) {
            Args &args = commands.args();
            const Arg &channel = AddChannel(args, c);
            // The empty default lets the word be left out, and leaving it out is how the sweep is
            // switched on. Modulation and burst differ: there the word names the type or kind to
            // switch on.
            const Arg &off = args.Add(c, "state", "off: switch the sweep off", "", kOffNames);
            const Arg &start = args.Add(c, "--start", "Start frequency, Hz", defaults::kSweepStart);
            const Arg &stop = args.Add(c, "--stop", "Stop frequency, Hz", defaults::kSweepStop);
            const Arg &time = args.Add(c, "--time", "Sweep time, s", defaults::kSweepTime);
            const Arg &source =
                args.Add(c, "--source", "Trigger source: " + Listed(kSourceNames), defaults::kSource, kSourceNames);
            const Arg &trigger_output =
                args.Add(c, "--trigger-output", "Trigger output: on or off (or true, false, 1, 0)",
                         defaults::kTriggerOutput, kSwitchNames);
            const Arg &law = args.Add(c, "--law,--mode", "Law: " + Listed(kLawNames), defaults::kLaw, kLawNames);
            const Arg &direction = args.Add(c, "--direction", "Direction: " + Listed(kDirectionNames),
                                            defaults::kDirection, kDirectionNames);
            return [&](Context &ctx) {
                const int ch = DriverChannel(channel);
                if (off.given()) {
                    // Called for its check of the word against the one-entry list; the index it
                    // returns is not needed.
                    Choice(off, kOffNames);
                    RefuseSettingsOfOff("sweep", {&start, &stop, &time, &source, &trigger_output, &law, &direction});
                    Expect("vq42xx_sweep_off", vq42xx_sweep_off(ctx.Connect().session(), ch));
                    return kDone;
                }
                // Positional again: start, stop, time, source, trigger output, law, direction, the
                // order in which the options are declared and also listed in the refusal above.
                const SweepCall call = CheckSweep({start.typed(), stop.typed(), time.typed(), source.typed(),
                                                   trigger_output.typed(), law.typed(), direction.typed()});
                const Instrument &instrument = ctx.Connect();
                SendSweep(instrument.session(), instrument.model(), ch, call);
                return kDone;
            };
        });
}

// Off is one of the kinds here, so a single list serves the help text, the argument's choices and
// the test for off. The options of both kinds are declared together, since the kind is not known
// until the command line is parsed.
void DefineBurst(Commands &commands) {
    commands.Define(commands.app(), "burst", "Switch a channel's burst off, or on N-cycle or gated", [&](CLI::App *c) {
        Args &args = commands.args();
        const Arg &channel = AddChannel(args, c);
        const Arg &kind = args.Add(c, "kind", "Burst: " + Listed(kBurstNames) + ", or off", nullptr, kBurstKindsAndOff);
        const Arg &phase = args.Add(c, "--phase", "Start phase, deg", defaults::kStartPhase);
        const Arg &period = args.Add(c, "--period", "Burst period (ncycle), s", defaults::kBurstPeriod);
        const Arg &source = args.Add(c, "--source", "Trigger source (ncycle): " + Listed(kSourceNames),
                                     defaults::kSource, kSourceNames);
        const Arg &edge =
            args.Add(c, "--edge", "Trigger edge (ncycle): " + Listed(kEdgeNames), defaults::kEdge, kEdgeNames);
        const Arg &cycles = args.Add(c, "--cycles", "Cycles per burst (ncycle)", defaults::kCycles);
        const Arg &polarity = args.Add(c, "--polarity", "Gate polarity (gated): " + Listed(kPolarityNames),
                                       defaults::kPolarity, kPolarityNames);
        return [&](Context &ctx) {
            const int ch = DriverChannel(channel);
            // For "gated" Choice gives 1, which is not kBurstOff, so the code goes on to
            // CheckBurst; "off" gives 2 and takes this branch.
            if (Choice(kind, kBurstKindsAndOff) == kBurstOff) {
                RefuseSettingsOfOff("burst", {&phase, &period, &source, &edge, &cycles, &polarity});
                Expect("vq42xx_burst_off", vq42xx_burst_off(ctx.Connect().session(), ch));
                return kDone;
            }
            // The kind is passed as the argument itself, not as the index found above, so
            // CheckBurst resolves it again and can judge the settings against it.
            const BurstCall call = CheckBurst(
                kind, {phase.typed(), period.typed(), source.typed(), edge.typed(), cycles.typed(), polarity.typed()});
            SendBurst(ctx.Connect().session(), ch, call);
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
                            // Resolved before the connection is made, like the channel. The index
                            // into kTriggerNames is what SendTrigger receives, so the order of
                            // those names matters.
                            const int trigger = Choice(mode, kTriggerNames);
                            SendTrigger(ctx.Connect().session(), ch, trigger);
                            return kDone;
                        };
                    });
}

}  // namespace

void DefineModeCommands(Commands &commands) {
    DefineModulation(commands);
    DefineSweep(commands);
    DefineBurst(commands);
    DefineTrigger(commands);
}

}  // namespace vq::cli
