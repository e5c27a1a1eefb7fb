// The subcommands of vq42xx, each on the driver's exported functions. Every
// subcommand converts all its arguments before it connects, so that an
// argument the program refuses sends nothing; the driver's own refusals are
// reported with the argument they name.
#include "cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "arb/transfer_block.h"
#include "arguments.h"
#include "channel_setup.h"
#include "demo.h"
#include "outcome.h"
#include "quantity.h"
#include "traffic.h"
#include "vq4210-4220.h"
#include "waveform_csv.h"
#include "waveform_plot.h"

namespace vq::cli {
namespace {

// CLI11 fills these fields through references while it parses, so they hold the user's values only
// once an action runs. A definition that read them while declaring its arguments would see the
// defaults.
struct Global {
    // Empty leaves VQ4210_VISA as the environment has it, except that demo then picks the
    // simulator.
    std::string visa;
    bool trace = false;
    // Read by identify, show and arb download; the other subcommands do not look at it.
    bool json = false;
};

using Action = std::function<int(std::ostream &out)>;

// The subcommands with their actions; the one that was parsed runs.
class Commands {
public:
    // Keeps references, so the app and the global options must outlive this object. Run declares
    // both before it, and they are therefore destroyed after it.
    Commands(CLI::App &app, const Global &global) : app_(app), global_(global) {}

    // Adds a subcommand whose action is made after `define` has declared its
    // arguments; `define` returns the action.
    template <typename Definition>
    void Define(CLI::App &parent, const char *name, const char *help, Definition define) {
        // `define` runs right here, before anything is parsed. Inside it arguments can be declared
        // but not read; their values belong in the action it returns. `parent` is the app itself,
        // or arb for the nested subcommands.
        CLI::App *command = parent.add_subcommand(name, help);
        actions_.emplace_back(command, define(command));
    }

    const Global &global() const { return global_; }
    // The definitions hold on to the references that Add returns and their actions read them after
    // parsing, so an Arg must not move when later ones are added.
    Args &args() { return args_; }
    CLI::App &app() { return app_; }

    // Goes through the subcommands in the order of definition and returns a copy of the first
    // parsed one's action. The group arb has no entry of its own; its select, upload or download
    // is found instead. Without a parsed entry the result is empty, which Run reports as a missing
    // subcommand.
    std::optional<Action> Chosen() const {
        for (const auto &[command, action] : actions_) {
            if (command->parsed()) return action;
        }
        return std::nullopt;
    }

private:
    CLI::App &app_;
    const Global &global_;
    Args args_;
    // The pointers are not owned here: each App belongs to the parent it was added to.
    std::vector<std::pair<CLI::App *, Action>> actions_;
};

// Replaces a value that is already set. Run and demo call it before any Connection is made, so
// that the choice of backend is in place when the driver connects.
void SetEnvironment(const char *name, const std::string &value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

// Pairs the driver's name for the parameter with the channel as the user gave it and the text of
// what is accepted, for Expect to report a refusal with.
Checked ChannelChecked(const Arg &channel) { return {"channel", channel.shown(), accepts::kChannel}; }

// Settings given that the chosen kind does not use are refused.
void RefuseUnused(const std::string &kind, std::initializer_list<const Arg *> settings,
                  std::span<const std::string_view> used) {
    for (const Arg *setting : settings) {
        // A default does not count as given, so an unused setting is refused only when the user
        // typed it. The names must match `used` to the letter, dashes included: with fsk, whose
        // row is --freq, --hop and --source, a typed --depth is not found and is refused. The
        // first such setting in the order of `settings` is the one reported.
        if (setting->given() && std::find(used.begin(), used.end(), setting->name) == used.end()) {
            throw Refusal(setting->shown() + " refused: " + kind + " has no such setting");
        }
    }
}

// Empties a file that already exists, so callers open it after their data is complete. Binary mode
// keeps line ends as the writers put them, on Windows too.
std::ofstream OpenForWriting(const std::string &path) {
    std::ofstream file(path, std::ios::binary);
    if (!file) throw Failure("cannot write " + path);
    return file;
}

void DefineIdentify(Commands &commands) {
    commands.Define(commands.app(), "identify", "Connect, identify the instrument and show its model", [&](CLI::App *) {
        return [&commands](std::ostream &out) {
            Connection connection;
            const std::string model = connection.model();
            // Derived from the model name alone: VQ4220 gives 50 MHz, and whatever else the
            // connection reports gets the lower 25 MHz.
            const double ceiling = model == "VQ4220" ? 50e6 : 25e6;
            if (commands.global().json) {
                out << "{\"identity\":" << JsonString(connection.identity()) << ",\"model\":" << JsonString(model)
                    << ",\"max_frequency\":" << ShortestText(ceiling) << "}\n";
            } else {
                out << "identity  " << connection.identity() << "\nmodel     " << model << ", frequencies up to "
                    << FormatQuantity(ceiling, "Hz") << '\n';
            }
            return kDone;
        };
    });
}

void DefineShow(Commands &commands) {
    commands.Define(commands.app(), "show", "Read back the basic setup and output of the channels", [&](CLI::App *c) {
        const Arg &channel = commands.args().Add(c, "channel", "1 or 2; both when not given", "");
        return [&commands, &channel](std::ostream &out) {
            // The braces make lists of channel numbers: "show 2" gives a vector holding the one
            // element 2, and no argument gives 1 and 2. A size in parentheses would instead make
            // that many zeros.
            const std::vector<int> channels = channel.given() ? std::vector{Integer(channel)} : std::vector{1, 2};
            Connection connection;
            std::vector<ChannelSetup> setups;
            // Both channels are read before anything is printed, so a failure on the second leaves
            // no half table or broken JSON on the output.
            for (const int number : channels) setups.push_back(ReadSetup(number, channel.shown()));
            commands.global().json ? PrintSetupJson(out, setups) : PrintSetupTable(out, setups);
            return kDone;
        };
    });
}

// Single settings, each with its own driver function, in the order wave,
// frequency, amplitude, offset, phase, duty, output; a refused one stops the
// rest, and its message lists the settings applied before it.
void DefineSet(Commands &commands) {
    commands.Define(commands.app(), "set", "Change single settings of a channel's basic waveform", [&](CLI::App *c) {
        // The options have empty defaults, since a setting that is not given must stay as the
        // channel has it. This is the difference from setup, where an omitted setting is written
        // with its default.
        Args &args = commands.args();
        const Arg &channel = args.Add(c, "channel", "1 or 2");
        const Arg &wave = args.Add(c, "--wave", "Wave: " + Listed(kWaveNames), "");
        const Arg &freq = args.Add(c, "--freq", "Frequency, Hz", "");
        const Arg &amp = args.Add(c, "--amp", "Amplitude, Vpp (for noise the standard deviation)", "");
        const Arg &offset = args.Add(c, "--offset", "Offset, V (for noise the mean)", "");
        const Arg &phase = args.Add(c, "--phase", "Phase, deg", "");
        const Arg &duty = args.Add(c, "--duty", "Duty cycle of square and pulse, symmetry of ramp, %", "");
        const Arg &output = args.Add(c, "--output", "Output: on or off", "");
        // Capturing by reference works here because the captured names are themselves references
        // to objects that outlive this function: the Args held by Commands. A plain local, such as
        // an int computed above, would be gone by the time the action runs. The same holds for the
        // other definitions.
        return [&](std::ostream &) {
            const std::initializer_list<const Arg *> settings = {&wave, &freq, &amp, &offset, &phase, &duty, &output};
            if (std::none_of(settings.begin(), settings.end(), [](const Arg *arg) { return arg->given(); })) {
                throw Refusal(
                    "set: nothing to set; give at least one of " +
                    Listed(std::array{"--wave", "--freq", "--amp", "--offset", "--phase", "--duty", "--output"}));
            }
            // Two numberings are in use: ReadSetup takes the user's 1 or 2, while the driver
            // functions take what DriverChannel makes of it. Passing one in place of the other
            // would address the wrong channel or none.
            const int number = Integer(channel);
            const int ch = DriverChannel(number);
            // The 0.0 for a setting that is not given is a filler that does not reach the driver,
            // because `apply` returns early for it. Without the check the empty default would be
            // converted as if it were a number.
            const auto quantity = [](const Arg &arg, const char *unit) {
                return arg.given() ? Quantity(arg, unit) : 0.0;
            };
            const double freq_value = quantity(freq, "Hz"), amp_value = quantity(amp, "V");
            const double offset_value = quantity(offset, "V"), phase_value = quantity(phase, "deg");
            const double duty_value = quantity(duty, "%");
            // Not const, because the read-back below may replace it. The 0 stands in when no wave
            // is given; it is left in place only if amplitude, offset and duty are absent too, and
            // then no call uses it.
            int wave_code = wave.given() ? Choice(wave, kWaveNames) : 0;
            const int output_code = output.given() ? Choice(output, kSwitchNames) : 0;

            Connection connection;
            // The wave decides what amplitude, offset and duty mean: as given,
            // else the channel's own.
            std::string wave_shown = wave.shown();
            // With "set 1 --duty 30" the wave is not given, so the channel is read and its wave
            // code goes to vq4210_MainSym. Should the driver refuse that wave, the message can say
            // which one it was, though the user typed none. With "set 1 --freq 2k" there is no
            // need for the wave and the read is skipped.
            if (!wave.given() && (amp.given() || offset.given() || duty.given())) {
                wave_code = ReadSetup(number, channel.shown()).wave;
                wave_shown = duty.shown() + " on a " + NameOf(kWaveNames, wave_code);
            }
            std::string applied;
            // `call` is passed as a function rather than as a result, so that the driver is not
            // touched for a setting that is not given. The lambdas capture wave_code by reference
            // and so see the code read back above.
            const auto apply = [&applied](const Arg &arg, const char *function, const std::function<int()> &call,
                                          std::initializer_list<Checked> checked) {
                if (!arg.given()) return;
                try {
                    Expect(function, call(), checked);
                } catch (const Refusal &refusal) {
                    // Settings already applied stay on the instrument; nothing is rolled back,
                    // which is why the user is told of them. If --freq 2k went through and the
                    // amplitude is refused, the message ends with "; applied before it: " and the
                    // frequency as given. Exceptions other than Refusal pass through without this
                    // list.
                    throw Refusal(refusal.what() + (applied.empty() ? "" : "; applied before it: " + applied));
                }
                // Reached only when Expect has returned normally, so the list holds no refused
                // setting.
                applied += (applied.empty() ? "" : ", ") + arg.shown();
            };
            const Checked on_channel = ChannelChecked(channel);
            // Goes first, because the amplitude, offset and duty calls below pass the same wave
            // code and the channel should have that wave by then.
            apply(wave, "vq4210_ConfigMain", [&] { return vq4210_ConfigMain(ch, wave_code); },
                  {on_channel, {"func", wave.shown(), accepts::kWave}});
            apply(freq, "vq4210_MainFreq", [&] { return vq4210_MainFreq(ch, freq_value); },
                  {on_channel, {"frequency", freq.shown(), accepts::kFrequency}});
            apply(amp, "vq4210_MainAmplitude", [&] { return vq4210_MainAmplitude(ch, wave_code, amp_value); },
                  {on_channel, {"amplitude", amp.shown(), accepts::kAmplitude}});
            apply(offset, "vq4210_MainOffset", [&] { return vq4210_MainOffset(ch, wave_code, offset_value); },
                  {on_channel, {"offset", offset.shown(), accepts::kOffset}});
            apply(phase, "vq4210_MainPhase", [&] { return vq4210_MainPhase(ch, phase_value); },
                  {on_channel, {"phase", phase.shown(), accepts::kPhase}});
            // This call can be refused for its wave as well as for its duty, so both are listed.
            // wave_shown is the user's own --wave or the text built from the read-back.
            apply(duty, "vq4210_MainSym", [&] { return vq4210_MainSym(ch, wave_code, duty_value); },
                  {on_channel,
                   {"wave", wave_shown, accepts::kWaveWithDuty},
                   {"symetry", duty.shown(), accepts::kDutyOfSetting}});
            // Stays last, so that "--output on" switches on a channel that already has its new
            // settings, and a refusal of an earlier one leaves the output as it was.
            apply(output, "vq4210_MainOut", [&] { return vq4210_MainOut(ch, output_code); },
                  {on_channel, {"output", output.shown(), accepts::kOutput}});
            return kDone;
        };
    });
}

void DefineSetup(Commands &commands) {
    commands.Define(
        commands.app(), "setup", "Write a channel's whole basic setup and output at once", [&](CLI::App *c) {
            // Every option has a default because vq4210_SendSetup takes the whole setup. "setup 1
            // --freq 2k" therefore passes sine, 2000 Hz, 4 V, offset 0, phase 0, duty 50 % and
            // output off, whatever the channel had before. An output that is to stay on needs
            // "--output on".
            Args &args = commands.args();
            const Arg &channel = args.Add(c, "channel", "1 or 2");
            const Arg &wave = args.Add(c, "--wave", "Wave: " + Listed(kWaveNames), "sine");
            const Arg &freq = args.Add(c, "--freq", "Frequency, Hz", "1k");
            const Arg &amp = args.Add(c, "--amp", "Amplitude, Vpp (for noise the standard deviation)", "4");
            const Arg &offset = args.Add(c, "--offset", "Offset, V (for noise the mean)", "0");
            const Arg &phase = args.Add(c, "--phase", "Phase, deg", "0");
            const Arg &duty = args.Add(c, "--duty", "Duty cycle of square and pulse, symmetry of ramp, %", "50");
            const Arg &output = args.Add(c, "--output", "Output: on or off", "off");
            return [&](std::ostream &) {
                const int ch = DriverChannel(Integer(channel));
                const int func = Choice(wave, kWaveNames);
                // The order is that of the driver's parameters: frequency, amplitude, offset,
                // phase, duty. Elements of a braced list are evaluated from left to right, so of
                // several bad values the first in this order is reported.
                const double values[] = {Quantity(freq, "Hz"), Quantity(amp, "V"), Quantity(offset, "V"),
                                         Quantity(phase, "deg"), Quantity(duty, "%")};
                const int state = Choice(output, kSwitchNames);
                Connection connection;
                // One driver call carries everything, so unlike set there is no read-back and no
                // list of settings applied before a refusal.
                Expect("vq4210_SendSetup",
                       vq4210_SendSetup(ch, func, values[0], values[1], values[2], values[3], values[4], state),
                       {ChannelChecked(channel),
                        {"func", wave.shown(), accepts::kWave},
                        {"freq", freq.shown(), accepts::kFrequency},
                        {"ampl", amp.shown(), accepts::kAmplitude},
                        {"offset", offset.shown(), accepts::kOffset},
                        {"phase", phase.shown(), accepts::kPhase},
                        {"duty", duty.shown(), accepts::kDutyOfSetup},
                        {"state", output.shown(), accepts::kOutput}});
                return kDone;
            };
        });
}

void DefineModulation(Commands &commands) {
    commands.Define(
        commands.app(), "modulation", "Switch a channel's modulation off, or on with its settings", [&](CLI::App *c) {
            Args &args = commands.args();
            const Arg &channel = args.Add(c, "channel", "1 or 2");
            const Arg &type = args.Add(c, "type", "Modulation: " + Listed(kModulationNames));
            const Arg &depth = args.Add(c, "--depth", "AM depth, %", "100");
            // One option with two meanings: the modulating frequency, or the keying rate for ask
            // and fsk. Both reach the driver as freq_a.
            const Arg &freq =
                args.Add(c, "--freq", "Modulating frequency; for ask and fsk the keying frequency, Hz", "100");
            // The number has no fixed unit: the default 100 is 100 Hz for FM and 100 degrees for
            // PM. It can be converted only after the type is known.
            const Arg &deviation = args.Add(c, "--deviation", "FM deviation, Hz; PM deviation, deg", "100");
            const Arg &hop = args.Add(c, "--hop", "FSK hop frequency, Hz", "1M");
            const Arg &shape = args.Add(c, "--shape", "Modulating wave: " + Listed(kShapeNames), "sine");
            const Arg &source = args.Add(c, "--source", "Source: " + Listed(kSourceNames), "int");
            return [&](std::ostream &) {
                const int ch = DriverChannel(Integer(channel));
                // The position of the name in kModulationNames serves as the driver's code, as the
                // index back into the names and as the row of kUsed. The order of the names, the
                // codes and the rows must agree; a type inserted in one place would shift the
                // others.
                const int func = Choice(type, kModulationNames);
                const std::string kind = std::string(kModulationNames[static_cast<std::size_t>(func)]) + " modulation";
                // The settings of each type, by ModulationType code.
                static constexpr std::array<std::array<std::string_view, 4>, 7> kUsed = {{
                    {},
                    {"--depth", "--freq", "--shape", "--source"},
                    {"--freq", "--shape", "--source"},
                    {"--freq", "--source"},
                    {"--freq", "--deviation", "--shape", "--source"},
                    {"--freq", "--hop", "--source"},
                    {"--deviation", "--freq", "--shape", "--source"},
                }};
                // Comes before the conversions, so that "modulation 1 off --depth 50" is refused
                // for a setting that off does not have. After this, an option the type does not
                // use can only hold its default.
                RefuseUnused(kind, {&depth, &freq, &deviation, &hop, &shape, &source},
                             kUsed[static_cast<std::size_t>(func)]);
                const bool fm = func == VQ4210_MOD_FM, pm = func == VQ4210_MOD_PM, fsk = func == VQ4210_MOD_FSK;
                // The driver has three numeric slots whose meaning depends on the type. This one
                // takes the PM deviation in degrees or the AM depth in percent, and is 0 for the
                // rest. "modulation 1 fsk --hop 2k" gives arg 0, freq_a 100 from the default and
                // freq_b 2000.
                const double arg = pm ? Quantity(deviation, "deg") : func == VQ4210_MOD_AM ? Quantity(depth, "%") : 0.0;
                const double freq_a = func != VQ4210_MOD_OFF ? Quantity(freq, "Hz") : 0.0;
                // The second frequency is the deviation for FM and the hop frequency for FSK; the
                // other types pass 0.
                const double freq_b = fm ? Quantity(deviation, "Hz") : fsk ? Quantity(hop, "Hz") : 0.0;
                // Shape and source are converted for every type, off included; where they are not
                // used, these are the codes of the defaults.
                const int shape_code = Choice(shape, kShapeNames);
                const int source_code = Choice(source, kSourceNames);
                Connection connection;
                Expect("vq4210_setModulation",
                       vq4210_setModulation(ch, func, arg, freq_a, freq_b, shape_code, source_code),
                       {ChannelChecked(channel),
                        {"func", type.shown(), accepts::kKeyword},
                        {"shape", shape.shown(), accepts::kKeyword},
                        {"src", source.shown(), accepts::kKeyword}});
                return kDone;
            };
        });
}

void DefineSweep(Commands &commands) {
    commands.Define(
        commands.app(), "sweep", "Switch a channel's frequency sweep on with its settings", [&](CLI::App *c) {
            Args &args = commands.args();
            const Arg &channel = args.Add(c, "channel", "1 or 2");
            const Arg &start = args.Add(c, "--start", "Start frequency, Hz", "100");
            const Arg &stop = args.Add(c, "--stop", "Stop frequency, Hz", "10k");
            const Arg &time = args.Add(c, "--time", "Sweep time, s", "1");
            const Arg &source = args.Add(c, "--source", "Trigger source: " + Listed(kSourceNames), "int");
            const Arg &trigger_output = args.Add(c, "--trigger-output", "Trigger output: on or off", "off");
            const Arg &mode = args.Add(c, "--mode", "Law: " + Listed(kSweepModeNames), "linear");
            const Arg &direction = args.Add(c, "--direction", "Direction: " + Listed(kDirectionNames), "up");
            return [&](std::ostream &) {
                const int ch = DriverChannel(Integer(channel));
                // Separate declarators are evaluated in order, so the start is checked before the
                // stop and the stop before the time. "sweep 1 --stop 20k" gives 100, 20000 and 1.
                const double f_start = Quantity(start, "Hz"), f_stop = Quantity(stop, "Hz"),
                             s_time = Quantity(time, "s");
                // Choice returns the position of the word in its table, and that number is passed
                // on as the driver's code. The tables must therefore keep the driver's order.
                const int src = Choice(source, kSourceNames), trig = Choice(trigger_output, kSwitchNames);
                const int law = Choice(mode, kSweepModeNames), direc = Choice(direction, kDirectionNames);
                Connection connection;
                Expect("vq4210_setSweep", vq4210_setSweep(ch, f_start, f_stop, s_time, src, trig, law, direc),
                       {ChannelChecked(channel),
                        {"src", source.shown(), accepts::kKeyword},
                        {"trig", trigger_output.shown(), accepts::kKeyword},
                        {"mode", mode.shown(), accepts::kKeyword},
                        {"direc", direction.shown(), accepts::kKeyword}});
                return kDone;
            };
        });
}

void DefineBurst(Commands &commands) {
    commands.Define(commands.app(), "burst", "Switch a channel's burst on, N-cycle or gated", [&](CLI::App *c) {
        Args &args = commands.args();
        const Arg &channel = args.Add(c, "channel", "1 or 2");
        const Arg &kind = args.Add(c, "kind", "Burst: " + Listed(kBurstNames));
        const Arg &phase = args.Add(c, "--phase", "Start phase, deg", "0");
        const Arg &period = args.Add(c, "--period", "Burst period (ncycle), s", "10m");
        const Arg &source = args.Add(c, "--source", "Trigger source (ncycle): " + Listed(kSourceNames), "int");
        const Arg &edge = args.Add(c, "--edge", "Trigger edge (ncycle): " + Listed(kEdgeNames), "off");
        const Arg &cycles = args.Add(c, "--cycles", "Cycles per burst (ncycle)", "1");
        const Arg &polarity = args.Add(c, "--polarity", "Gate polarity (gated): " + Listed(kPolarityNames), "pos");
        return [&](std::ostream &) {
            const int ch = DriverChannel(Integer(channel));
            const int type_b = Choice(kind, kBurstNames);
            const bool gated = type_b == VQ4210_BURST_GATED;
            // --phase is missing from both lists and from the check below because N-cycle and
            // gated bursts both take it.
            static constexpr std::array<std::string_view, 4> kNCycleSettings = {"--period", "--source", "--edge",
                                                                                "--cycles"};
            static constexpr std::array<std::string_view, 1> kGatedSettings = {"--polarity"};
            // "burst 1 gated --cycles 5" is refused here, as --cycles belongs to the N-cycle kind.
            // The two lists are arrays of different sizes and so of different types; making one a
            // span gives the conditional a common type.
            RefuseUnused(std::string(kBurstNames[static_cast<std::size_t>(type_b)]) + " burst",
                         {&period, &source, &edge, &cycles, &polarity},
                         gated ? std::span<const std::string_view>(kGatedSettings) : kNCycleSettings);
            // The value of --period travels as s_delay, and in the call it comes after the source.
            // For a gated burst the N-cycle values are still passed, as their defaults: 0.01 s and
            // 1 cycle.
            const double start_phase = Quantity(phase, "deg"), s_delay = Quantity(period, "s");
            const int src = Choice(source, kSourceNames), trigger_edge = Choice(edge, kEdgeNames);
            const int nb_cycl = Integer(cycles), polar = Choice(polarity, kPolarityNames);
            Connection connection;
            Expect("vq4210_setBurst",
                   vq4210_setBurst(ch, type_b, start_phase, src, s_delay, trigger_edge, nb_cycl, polar),
                   {ChannelChecked(channel),
                    {"typeB", kind.shown(), accepts::kKeyword},
                    {"src", source.shown(), accepts::kKeyword},
                    {"Edge", edge.shown(), accepts::kKeyword},
                    {"Polar", polarity.shown(), accepts::kKeyword}});
            return kDone;
        };
    });
}

void DefineTrigger(Commands &commands) {
    commands.Define(commands.app(), "trigger", "Fire the manual trigger of a channel's sweep or burst",
                    [&](CLI::App *c) {
                        // Static, because the action reads it after this definition has returned.
                        // The order matters too: the action takes position 0 for sweep.
                        static constexpr std::array<const char *, 2> kModes = {"sweep", "burst"};
                        const Arg &channel = commands.args().Add(c, "channel", "1 or 2");
                        const Arg &mode = commands.args().Add(c, "mode", "sweep or burst");
                        return [&](std::ostream &) {
                            const int ch = DriverChannel(Integer(channel));
                            const bool sweep = Choice(mode, kModes) == 0;
                            Connection connection;
                            // The name and the call are chosen by the same flag and must stay
                            // paired, or a refusal would be reported under the function that was
                            // not called.
                            Expect(sweep ? "vq4210_trigSweep" : "vq4210_trigBurst",
                                   sweep ? vq4210_trigSweep(ch) : vq4210_trigBurst(ch), {ChannelChecked(channel)});
                            return kDone;
                        };
                    });
}

void DefineArb(Commands &commands) {
    CLI::App *arb = commands.app().add_subcommand("arb", "Arbitrary waveforms: select, upload, download");
    // arb does nothing by itself, so exactly one of its subcommands is demanded. A bare "arb"
    // fails while parsing and does not get as far as Chosen.
    arb->require_subcommand(1);
    Args &args = commands.args();

    commands.Define(*arb, "select", "Select the arbitrary waveform a channel plays", [&](CLI::App *c) {
        const Arg &channel = args.Add(c, "channel", "1 or 2");
        // The index counts differently from the stores of upload and download: store 1 is index
        // 50, so a waveform uploaded to store 3 is selected as 52.
        const Arg &index = args.Add(c, "index", "Waveform index, 2 to 59 (50 to 59: user stores 1 to 10)");
        return [&](std::ostream &) {
            const int ch = DriverChannel(Integer(channel));
            const int number = Integer(index);
            Connection connection;
            Expect("vq4210_ArbSelect", vq4210_ArbSelect(ch, number),
                   {ChannelChecked(channel), {"numStore", index.shown(), accepts::kWaveformIndex}});
            return kDone;
        };
    });

    commands.Define(*arb, "upload", "Store a waveform from a CSV file into a user store", [&](CLI::App *c) {
        const Arg &store = args.Add(c, "store", "User store, 1 to 10");
        const Arg &file = args.Add(c, "file", "CSV file of 16384 sample codes, -8192 to 8191");
        const Arg &name = args.Add(c, "--name", "Name of the waveform; the file's name when not given", "");
        const Arg &freq = args.Add(c, "--freq", "Frequency, Hz", "1k");
        const Arg &amp = args.Add(c, "--amp", "Amplitude, Vpp", "4");
        const Arg &offset = args.Add(c, "--offset", "Offset, V", "0");
        return [&](std::ostream &) {
            const int number = Integer(store);
            const double values[] = {Quantity(freq, "Hz"), Quantity(amp, "V"), Quantity(offset, "V")};
            // The file is read and its name checked before the Connection below, so a bad file
            // leaves the instrument's store untouched.
            std::ifstream in(file.text, std::ios::binary);
            if (!in) throw Failure("cannot read " + file.text);
            std::vector<int> points;
            try {
                // vq4210_ArbStores gets a bare pointer and no length, so the number of points has
                // to be settled here.
                points = ReadWaveformCsv(in, VQ4210_ARB_POINTS);
            } catch (const Refusal &refusal) {
                // The reader is given a stream and does not know the file, so its refusal is
                // passed on with the file put in front.
                throw Refusal(file.shown() + " refused: " + refusal.what());
            }
            // The stem drops the directory and the last extension: "waves/pulse.v2.csv" gives the
            // name "pulse.v2".
            std::string waveform_name = name.given() ? name.text : std::filesystem::path(file.text).stem().string();
            // A name taken from the file is held to the same rule as a typed one: "a,b.csv"
            // without --name is refused for its comma. The message then says where the name came
            // from and points to --name.
            if (!arb::IsStorableName(waveform_name)) {
                const std::string named = name.given()
                                              ? name.name + " \"" + Escaped(waveform_name) + "\""
                                              : "the name \"" + Escaped(waveform_name) + "\" of " + file.shown();
                throw Refusal(named + " refused: a store name cannot hold a comma or a control character" +
                              (name.given() ? "" : "; give another with --name"));
            }
            Connection connection;
            Expect("vq4210_ArbStores",
                   vq4210_ArbStores(number, waveform_name.data(), values[0], values[1], values[2], points.data()),
                   {{"numStore", store.shown(), accepts::kStore}});
            return kDone;
        };
    });

    commands.Define(*arb, "download", "Fetch a user store's waveform into a CSV file", [&](CLI::App *c) {
        const Arg &store = args.Add(c, "store", "User store, 1 to 10");
        const Arg &file = args.Add(c, "file", "CSV file to write; the standard output when not given", "");
        const Arg &plot = args.Add(c, "--plot", "SVG file to draw the waveform into", "");
        return [&](std::ostream &out) {
            const int number = Integer(store);
            // Sized in advance, because the driver writes through a bare pointer and cannot make
            // the vector grow.
            std::vector<int> points(VQ4210_ARB_POINTS);
            {
                // The block ends the Connection before any file is written. The output files are
                // opened after it, so a failed fetch does not empty an existing CSV or SVG.
                Connection connection;
                Expect("vq4210_ArbRecall", vq4210_ArbRecall(number, points.data()),
                       {{"numStore", store.shown(), accepts::kStore}});
            }
            if (plot.given()) {
                std::ofstream svg = OpenForWriting(plot.text);
                WriteWaveformSvg(svg, points, "user store " + std::to_string(number));
            }
            // The samples themselves are the output here, so the summary is left out, with --json
            // too; it would end up among the CSV lines.
            if (!file.given()) {
                WriteWaveformCsv(out, points);
                return kDone;
            }
            std::ofstream csv = OpenForWriting(file.text);
            WriteWaveformCsv(csv, points);
            // The vector was created with VQ4210_ARB_POINTS elements, so both iterators point at a
            // sample and can be dereferenced.
            const auto [low, high] = std::minmax_element(points.begin(), points.end());
            if (commands.global().json) {
                out << "{\"store\":" << number << ",\"points\":" << points.size() << ",\"min\":" << *low
                    << ",\"max\":" << *high << "}\n";
            } else {
                out << "store " << number << ": " << points.size() << " points from " << *low << " to " << *high
                    << " in " << file.text << '\n';
            }
            return kDone;
        };
    });
}

void DefineDemo(Commands &commands) {
    commands.Define(
        commands.app(), "demo", "A guided tour of the driver against the simulated instrument", [&](CLI::App *c) {
            const Arg &plot =
                commands.args().Add(c, "--plot", "SVG file for the plot of the tour's waveform", "demo-waveform.svg");
            return [&](std::ostream &out) {
                // Without --visa the tour uses the simulator even if VQ4210_VISA is already set in
                // the environment, so it does not reach a real instrument by surprise. With
                // --visa, Run has already set the variable.
                if (commands.global().visa.empty()) SetEnvironment("VQ4210_VISA", "@sim");
                // The tour's own result becomes the exit code, where the other subcommands return
                // kDone.
                return RunDemo(out, plot.text);
            };
        });
}

}  // namespace

int Run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    CLI::App app(
        "Controls a VQ4210 or VQ4220 function generator through the vq4210-4220 driver.\n"
        "Values take SI prefixes: 1k, 2.5M, 100m, 10u; channels are 1 and 2.",
        "vq42xx");
    // Declared ahead of the options and of Commands, which both keep references to it.
    Global global;
    app.add_option("--visa", global.visa, "VISA backend, sets VQ4210_VISA: @sim, @sim:VQ4210 or a VISA library's path");
    app.add_flag("--trace", global.trace, "Print every command and reply that crosses the VISA layer");
    app.add_flag("--json", global.json, "Print read-back as JSON");
    // At most one subcommand, so that an unknown word is reported as such
    // rather than as a missing subcommand.
    app.require_subcommand(0, 1);
    // Lets the global options stand after the subcommand, as in "show --json". Subcommands inherit
    // this setting when they are added, so it has to come before the definitions below.
    app.fallthrough();

    Commands commands(app, global);
    DefineIdentify(commands);
    DefineShow(commands);
    DefineSet(commands);
    DefineSetup(commands);
    DefineModulation(commands);
    DefineSweep(commands);
    DefineBurst(commands);
    DefineTrigger(commands);
    DefineArb(commands);
    DefineDemo(commands);

    try {
        // CLI11 takes this vector last argument first and uses it up while parsing, hence a
        // reversed copy: "show", "1" becomes "1", "show". `args` must not contain the program
        // name, which would be parsed as an argument.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError &error) {
        // --help arrives as a ParseError as well, with exit code 0: its text goes to `out` and the
        // result is kDone. Real parse errors are written to `err` and give kRefused.
        return app.exit(error, out, err) == 0 ? kDone : kRefused;
    }
    const std::optional<Action> action = commands.Chosen();
    // A command line without a subcommand passes the parser, which allows zero of them, and is
    // turned away here with the help text.
    if (!action) {
        err << "vq42xx: a subcommand is required\n" << app.help();
        return kRefused;
    }
    if (!global.visa.empty()) SetEnvironment("VQ4210_VISA", global.visa);
    // Lives until Run returns and so covers the whole action. The trace goes to `err`, which keeps
    // JSON and CSV on `out` free of it.
    const TrafficObserver observer(global.trace ? &err : nullptr);
    try {
        return (*action)(out);
    } catch (const Refusal &refusal) {
        // A refusal and a failure differ in the exit code, so a script can tell a rejected
        // argument from an operation that went wrong. Refusal must be caught first; behind a
        // matching std::exception handler it would end as kFailed.
        err << "vq42xx: " << refusal.what() << '\n';
        return kRefused;
    } catch (const std::exception &failure) {
        err << "vq42xx: " << failure.what() << '\n';
        return kFailed;
    }
}

}  // namespace vq::cli
