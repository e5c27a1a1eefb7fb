// identify, show, set and setup: the instrument's identity and the basic
// waveform of a channel. set and setup take the same settings with the same
// ranges; which settings a wave has, and their ranges, follow the wave.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "front/channel_setup.h"
#include "front/json_schema.h"
#include "front/modes_sent.h"
#include "front/quantity.h"

namespace vq::cli {

namespace {

// The settings of the basic waveform, as both commands take them.
struct WaveSettings {
    const Arg &wave, &freq, &amp, &offset, &phase, &delay, &duty, &symmetry, &stdev, &mean, &output;
};

// Defaults are kept as text so that they go through the same conversion as typed values. Delay,
// symmetry, stdev and mean have no member here because neither command gives them a default.
struct Defaults {
    const char *wave, *freq, *amp, *offset, *phase, *duty, *output;
};
// `set` must leave settings that were not named alone, so it has no default to send.
constexpr Defaults kNoDefaults = {"", "", "", "", "", "", ""};
constexpr Defaults kSetupDefaults = {"sine", "1k", "4", "0", "0", "50", "off"};

// The braces fill WaveSettings by position, so this order must follow its members; it is also the
// order in which the options are registered. The members are references into Args, which therefore
// has to outlive the result.
WaveSettings AddWaveSettings(Args &args, CLI::App *c, const Defaults &defaults) {
    return {
        args.Add(c, "--wave", "Wave: " + Listed(kWaveNames), defaults.wave, kWaveNames),
        args.Add(c, "--frequency,--freq", "Frequency, Hz (not for noise and dc)", defaults.freq),
        args.Add(c, "--amplitude,--amp", "Amplitude, Vpp (not for dc; for noise as in 1.0 its --stdev)", defaults.amp),
        args.Add(c, "--offset", "Offset, V (for noise as in 1.0 its --mean)", defaults.offset),
        args.Add(c, "--phase", "Phase, deg (not for pulse, noise and dc)", defaults.phase),
        args.Add(c, "--delay", "Delay, s (pulse)", ""),
        args.Add(c, "--duty", "Duty cycle, % (square, pulse; for ramp as in 1.0 its --symmetry)", defaults.duty),
        args.Add(c, "--symmetry", "Symmetry, % (ramp)", ""),
        args.Add(c, "--stdev", "Standard deviation, V (noise)", ""),
        args.Add(c, "--mean", "Mean, V (noise)", ""),
        args.Add(c, "--output", "Output: on or off (or true, false, 1, 0)", defaults.output, kSwitchNames),
    };
}

// The values given, as settings.h takes them.
WaveGiven Typed(const WaveSettings &s) {
    // Filled by position with pointers of one type, so a swapped pair would compile and send one
    // setting as another. A setting that was not typed becomes null.
    return {s.freq.typed(), s.amp.typed(),      s.offset.typed(), s.phase.typed(), s.delay.typed(),
            s.duty.typed(), s.symmetry.typed(), s.stdev.typed(),  s.mean.typed()};
}

// The values given or with a default, which setup sends.
WaveGiven GivenOrDefault(const WaveSettings &s) {
    // A default counts like a typed value here: `setup 1` yields "1k" for the frequency and "50"
    // for the duty cycle, but null for the delay, whose default is empty.
    const auto either = [](const Arg &arg) { return arg.given() || !arg.text.empty() ? &arg : nullptr; };
    return {either(s.freq), either(s.amp),      either(s.offset), either(s.phase), either(s.delay),
            either(s.duty), either(s.symmetry), either(s.stdev),  either(s.mean)};
}

void DefineIdentify(Commands &commands) {
    commands.Define(commands.app(), "identify", "Connect, identify the instrument and show its model", [](CLI::App *) {
        return [](Context &ctx) {
            const Instrument &instrument = ctx.Connect();
            const struct vq42xx_identity &id = instrument.identity();
            if (ctx.options.json) {
                ctx.out << IdentityJson(id) << '\n';
            } else {
                ctx.out << "resource  " << id.resource << "\nmaker     " << id.maker << "\nmodel     " << id.model
                        << ", frequencies up to " << FormatQuantity(id.max_frequency, "Hz") << "\nserial    "
                        << id.serial << "\nfirmware  " << id.firmware << '\n';
            }
            return kDone;
        };
    });
}

void DefineShow(Commands &commands) {
    commands.Define(commands.app(), "show",
                    "Read back the basic setup and output of the channels, and the modes as this session sent them",
                    [&](CLI::App *c) {
                        const Arg &channel = commands.args().Add(c, "channel", "1 or 2; both when not given", "");
                        return [&channel](Context &ctx) {
                            // These stay the user's numbers 1 and 2, which ReadChannel and
                            // ReadModes take, unlike the driver calls that need DriverChannel. The
                            // braces matter: `std::vector{2}` is one element of value 2, whereas
                            // parentheses would make two zeros.
                            const std::vector<int> channels =
                                channel.given() ? std::vector{Integer(channel, limits::kChannel)} : std::vector{1, 2};
                            const vq42xx_session session = ctx.Connect().session();
                            // Everything is read before anything is printed, so a failure at the
                            // second channel leaves no half table or unclosed JSON array. The two
                            // vectors grow together, and index i means the same channel in both.
                            std::vector<ChannelReadback> readbacks;
                            std::vector<struct vq42xx_modes> modes;
                            for (const int number : channels) {
                                readbacks.push_back(ReadChannel(session, number));
                                modes.push_back(ReadModes(session, number));
                            }
                            if (ctx.options.json) {
                                // The result is an array even for one channel, so `show 2 --json`
                                // has the same shape as `show --json`.
                                ctx.out << '[';
                                for (std::size_t i = 0; i < readbacks.size(); ++i) {
                                    ctx.out << (i > 0 ? "," : "") << ChannelJson(readbacks[i], &modes[i]);
                                }
                                ctx.out << "]\n";
                                return kDone;
                            }
                            std::vector<ChannelSetup> columns;
                            for (const ChannelReadback &readback : readbacks) columns.push_back(InColumns(readback));
                            PrintSetupTable(ctx.out, columns);
                            // The modes do not fit the table's columns, so they follow it as lines
                            // that each name their channel.
                            for (std::size_t i = 0; i < readbacks.size(); ++i) {
                                for (const std::string &line : ModesLines(modes[i])) {
                                    ctx.out << "channel " << readbacks[i].channel << ' ' << line << '\n';
                                }
                            }
                            return kDone;
                        };
                    });
}

// Single settings, each with its own operation, in the order wave,
// frequency, amplitude, offset, phase, delay, duty, output. Without --wave
// the channel's wave, read back first, decides what the values mean.
void DefineSet(Commands &commands) {
    commands.Define(commands.app(), "set", "Change single settings of a channel's basic waveform", [&](CLI::App *c) {
        const Arg &channel = AddChannel(commands.args(), c);
        const WaveSettings s = AddWaveSettings(commands.args(), c, kNoDefaults);
        // `s` is local to the definition and must be copied into the action. The copy is cheap and
        // still current after the parse, because its members refer to the entries in Args.
        return [&channel, s](Context &ctx) {
            const std::initializer_list<const Arg *> all = {&s.wave,  &s.freq,  &s.amp,   &s.offset,
                                                            &s.phase, &s.delay, &s.duty,  &s.symmetry,
                                                            &s.stdev, &s.mean,  &s.output};
            // The parser cannot ask for at least one of several options, so it is checked here,
            // before connecting. The channel is not in the list: `set 1` alone is refused.
            if (std::none_of(all.begin(), all.end(), [](const Arg *arg) { return arg->given(); })) {
                std::string names;
                // Arg::name holds the first spelling, so the message lists "--wave, --frequency,
                // --amplitude" and so on, without the short forms.
                for (const Arg *arg : all) names += (names.empty() ? "" : ", ") + arg->name;
                throw Refusal("set: nothing to set; give at least one of " + names);
            }
            const int ch = DriverChannel(channel);
            // Checks what it can without the instrument. When --wave is missing its pointer is
            // null and the meaning of the values is still open, which is why SendChange gets the
            // session and the model as well.
            const CheckedChange change = CheckChange({s.wave.typed(), Typed(s), s.output.typed()});
            const Instrument &instrument = ctx.Connect();
            SendChange(instrument.session(), instrument.model(), ch, change);
            return kDone;
        };
    });
}

void DefineSetup(Commands &commands) {
    commands.Define(
        commands.app(), "setup",
        "Write a channel's whole basic setup and output at once; settings not given return to their defaults",
        [&](CLI::App *c) {
            const Arg &channel = AddChannel(commands.args(), c);
            const WaveSettings s = AddWaveSettings(commands.args(), c, kSetupDefaults);
            return [&channel, s](Context &ctx) {
                const int ch = DriverChannel(channel);
                const int wave = Choice(s.wave, kWaveNames);
                const int state = Switch(s.output);
                // Both checks look at typed values only. With the defaults included, `setup 1
                // --wave noise` would be refused for a phase of 0 that the user never gave.
                CheckWaveNumbers(Typed(s));
                RefuseWhatTheWaveLacks(Typed(s), wave, std::string("a ") + NameOf(kWaveNames, wave));
                // From here on the defaults count, since the instrument is sent a complete setup.
                const WaveValues v = CheckWaveValues(GivenOrDefault(s), wave, nullptr);
                const Instrument &instrument = ctx.Connect();
                // The highest frequency depends on the model, so this check waits for the
                // connection but still precedes the first write.
                CheckModel({&v.freq}, instrument.model());
                const vq42xx_session session = instrument.session();
                Expect("vq42xx_SendSetup", vq42xx_SendSetup(session, ch, wave, v.freq.value, v.amp.value,
                                                            v.offset.value, v.phase.value, v.duty.value, state));
                // SendSetup has no delay parameter, so the delay needs a call of its own, after
                // the one that selects the wave it belongs to. If it fails, the rest of the setup
                // has already been sent.
                if (s.delay.given()) SendDelay(session, ch, v.delay);
                return kDone;
            };
        });
}

}  // namespace

// Having no fallback makes the channel required; `show`, where it may be left out, adds its own
// instead.
const Arg &AddChannel(Args &args, CLI::App *command) { return args.Add(command, "channel", "1 or 2"); }

// Checks the number in the user's counting and then shifts it: 1 becomes 0 and 2 becomes 1. Use
// the result for driver calls only, not for messages or for ReadChannel.
int DriverChannel(const Arg &channel) { return Integer(channel, limits::kChannel) - 1; }

void DefineChannelCommands(Commands &commands) {
    DefineIdentify(commands);
    DefineShow(commands);
    DefineSet(commands);
    DefineSetup(commands);
}

}  // namespace vq::cli
