// identify, show, set and setup: the instrument's identity and the basic
// waveform of a channel. set and setup take the same settings with the same
// ranges; which settings a wave has, and their ranges, follow the wave.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "channel_setup.h"
#include "commands.h"
#include "json_schema.h"
#include "quantity.h"

namespace vq::cli {
namespace {

// The settings of the basic waveform, as both commands take them.
struct WaveSettings {
    // The fields refer to records owned by Args, so a copy of this struct, such as the one a
    // command's lambda captures, still sees the text that parsing fills in later.
    const Arg &wave, &freq, &amp, &offset, &phase, &delay, &duty, &output;

    // The six settings that are numbers; wave and output are names and are converted with Choice.
    std::array<const Arg *, 6> values() const { return {&freq, &amp, &offset, &phase, &delay, &duty}; }
};

struct Defaults {
    const char *wave, *freq, *amp, *offset, *phase, *duty, *output;
};
// An empty default makes a setting optional with no value, so set can tell what the user asked
// for. The delay is missing from Defaults because it has no default in either command.
constexpr Defaults kNoDefaults = {"", "", "", "", "", "", ""};
constexpr Defaults kSetupDefaults = {"sine", "1k", "4", "0", "0", "50", "off"};

// The initialisers are evaluated from left to right, so their order is both the order in which the
// options are declared and the order of the fields in WaveSettings. Swapping two lines would bind
// a setting to the wrong option without a compile error.
WaveSettings AddWaveSettings(Args &args, CLI::App *c, const Defaults &defaults) {
    return {
        args.Add(c, "--wave", "Wave: " + Listed(kWaveNames), defaults.wave, kWaveNames),
        args.Add(c, "--freq", "Frequency, Hz", defaults.freq),
        args.Add(c, "--amp", "Amplitude, Vpp (for noise the standard deviation)", defaults.amp),
        args.Add(c, "--offset", "Offset, V (for noise the mean)", defaults.offset),
        args.Add(c, "--phase", "Phase, deg (not for pulse)", defaults.phase),
        args.Add(c, "--delay", "Pulse delay, s (pulse only)", ""),
        args.Add(c, "--duty", "Duty cycle of square and pulse, symmetry of ramp, %", defaults.duty),
        args.Add(c, "--output", "Output: on or off", defaults.output, kSwitchNames),
    };
}

// What the settings mean for one wave.
struct WaveValues {
    // A setting that was neither given nor defaulted has the value 0.0 here, so given() must be
    // asked before such a value is sent by itself.
    Real freq, amp, offset, phase, delay, duty;
};

// Settings are told apart by address, which works because s refers to the original records.
// Amplitude and offset are the ones left for volts.
const char *Unit(const WaveSettings &s, const Arg *arg) {
    if (arg == &s.freq) return "Hz";
    if (arg == &s.phase) return "deg";
    if (arg == &s.delay) return "s";
    if (arg == &s.duty) return "%";
    return "V";
}

// Refuses a setting given that `wave` has not; `whose` names the wave as the
// message starts its reason: "a sine" or "channel 2 plays a sine, which".
void RefuseWhatTheWaveLacks(const WaveSettings &s, int wave, const std::string &whose) {
    // A null entry in the wave's fields means that the wave lacks the setting. Pulse is handled
    // apart: it has a delay instead of a phase, whatever its phase entry says.
    const WaveFields &fields = FieldsOf(wave);
    const bool pulse = wave == VQ4210_WAVE_PULSE;
    const struct {
        const Arg &arg;
        bool has;
        const char *setting;
    } settings[] = {
        {s.freq, fields.frequency != nullptr, "frequency"},
        {s.amp, fields.amplitude != nullptr, "amplitude"},
        {s.offset, fields.offset != nullptr, "offset"},
        {s.phase, fields.phase != nullptr && !pulse, "phase"},
        {s.delay, pulse, "delay"},
        {s.duty, fields.duty != nullptr, "duty cycle or symmetry"},
    };
    for (const auto &setting : settings) {
        // Defaults are not refused, since they do not count as given. A setup for a wave without a
        // frequency therefore passes with the default 1k, but not with an explicit --freq.
        if (setting.arg.given() && !setting.has) Refuse(setting.arg, whose + " has no " + setting.setting);
    }
}

// Converts and checks every setting given, and with `defaults_too` every
// one that has a default, with the ranges of `wave` and, when known, `model`.
WaveValues CheckWaveValues(const WaveSettings &s, int wave, const Model *model, bool defaults_too) {
    const bool noise = wave == VQ4210_WAVE_NOISE;
    const auto value = [&](const Arg &arg, const Limit &limit) {
        // For set, settings that were not given are skipped. For setup, those with a default are
        // checked too, so just the delay, whose default text is empty, can be skipped.
        if (!arg.given() && (!defaults_too || arg.text.empty())) return Real{&arg, 0.0, &limit};
        Real real{&arg, Number(arg, Unit(s, &arg)), &limit};
        // With a null model a range that ends at the model's ceiling cannot be fully checked yet;
        // setup completes that check with CheckModel after connecting.
        CheckLimit(arg, real.value, limit, model);
        return real;
    };
    // The amplitude and offset options carry a standard deviation and a mean for noise, and --duty
    // carries the symmetry for a ramp, so those limits change with the wave. The order must match
    // the fields of WaveValues.
    return {
        value(s.freq, limits::kFrequency),
        value(s.amp, noise ? limits::kNoiseDeviation : limits::kAmplitude),
        value(s.offset, noise ? limits::kNoiseMean : limits::kOffset),
        value(s.phase, limits::kPhase),
        value(s.delay, limits::kDelay),
        value(s.duty, wave == VQ4210_WAVE_RAMP ? limits::kSymmetry : limits::kDuty),
    };
}

// The pulse delay, which the session API's operations do not set.
void SendDelay(vq42xx_session session, int channel, const Real &delay) {
    // The instrument counts channels from 1 and the caller from 0, so channel 1 writes a command
    // that starts with "C2:BSWV DLY,". The command needs its own closing \r because it is sent as
    // raw text.
    const std::string command = "C" + std::to_string(channel + 1) + ":BSWV DLY," + ShortestText(delay.value) + "\r";
    Expect("vq42xx_write", vq42xx_write(session, command.c_str()));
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
    commands.Define(commands.app(), "show", "Read back the basic setup and output of the channels", [&](CLI::App *c) {
        const Arg &channel = commands.args().Add(c, "channel", "1 or 2; both when not given", "");
        // The channel is captured by reference although the outer lambda has returned by the time
        // this runs. That holds because the reference leads to a record inside Args, not to a
        // local variable.
        return [&channel](Context &ctx) {
            // The number is checked before the connection is made, so a bad channel is refused
            // without touching the instrument.
            const std::vector<int> channels =
                channel.given() ? std::vector{Integer(channel, limits::kChannel)} : std::vector{1, 2};
            const vq42xx_session session = ctx.Connect().session();
            std::vector<ChannelSetup> setups;
            // All channels are read before anything is printed, so a failure on the second one
            // does not leave half a table or an unclosed JSON array.
            for (const int number : channels) setups.push_back(ReadSetup(session, number));
            if (!ctx.options.json) {
                PrintSetupTable(ctx.out, setups);
                return kDone;
            }
            ctx.out << '[';
            for (std::size_t i = 0; i < setups.size(); ++i) ctx.out << (i > 0 ? "," : "") << SetupJson(setups[i]);
            ctx.out << "]\n";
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
        return [&channel, s](Context &ctx) {
            const std::initializer_list<const Arg *> all = {&s.wave,  &s.freq,  &s.amp,  &s.offset,
                                                            &s.phase, &s.delay, &s.duty, &s.output};
            // The defaults of set are empty and do not count as given, so a command line with
            // nothing but the channel ends here, before connecting.
            if (std::none_of(all.begin(), all.end(), [](const Arg *arg) { return arg->given(); })) {
                throw Refusal(
                    "set: nothing to set; give at least one of --wave, --freq, --amp, --offset, --phase, "
                    "--delay, --duty, --output");
            }
            const int ch = DriverChannel(channel);
            // -1 records that no wave was named; the code below tests for it to choose between the
            // user's wave and the channel's.
            const int given_wave = s.wave.given() ? Choice(s.wave, kWaveNames) : -1;
            const int output = s.output.given() ? Choice(s.output, kSwitchNames) : 0;
            for (const Arg *value : s.values()) {
                // The result is dropped on purpose. This finds syntax errors before connecting,
                // while the ranges have to wait until the wave is known.
                if (value->given()) Number(*value, Unit(s, value));
            }
            const Instrument &instrument = ctx.Connect();
            const vq42xx_session session = instrument.session();
            const std::array<const Arg *, 6> values = s.values();
            const bool values_given =
                std::any_of(values.begin(), values.end(), [](const Arg *arg) { return arg->given(); });
            // The channel is read back just when a value needs a wave to be understood. "set 2
            // --freq 2k" reads channel 2, for which ch is 1 and ReadSetup gets 2. "set 2 --output
            // on" reads nothing and leaves wave at -1, which is harmless because no value is then
            // checked or sent.
            const int wave = given_wave >= 0 || !values_given ? given_wave : ReadSetup(session, ch + 1).wave;
            if (given_wave >= 0) {
                RefuseWhatTheWaveLacks(s, wave, std::string("a ") + NameOf(kWaveNames, wave));
            } else if (values_given) {
                RefuseWhatTheWaveLacks(
                    s, wave, "channel " + std::to_string(ch + 1) + " plays a " + NameOf(kWaveNames, wave) + ", which");
            }
            // The last check before the first write. A value out of range is refused here, so it
            // cannot leave the channel with some of the settings changed.
            const WaveValues v = CheckWaveValues(s, wave, &instrument.model(), false);
            // The wave goes first because the values after it were checked for that wave. The
            // output goes last, so a channel that is switched on starts with its new settings.
            if (s.wave.given()) Expect("vq42xx_ConfigMain", vq42xx_ConfigMain(session, ch, wave));
            if (s.freq.given()) Expect("vq42xx_MainFreq", vq42xx_MainFreq(session, ch, v.freq.value));
            if (s.amp.given()) Expect("vq42xx_MainAmplitude", vq42xx_MainAmplitude(session, ch, wave, v.amp.value));
            if (s.offset.given()) Expect("vq42xx_MainOffset", vq42xx_MainOffset(session, ch, wave, v.offset.value));
            if (s.phase.given()) Expect("vq42xx_MainPhase", vq42xx_MainPhase(session, ch, v.phase.value));
            if (s.delay.given()) SendDelay(session, ch, v.delay);
            if (s.duty.given()) Expect("vq42xx_MainSym", vq42xx_MainSym(session, ch, wave, v.duty.value));
            if (s.output.given()) Expect("vq42xx_MainOut", vq42xx_MainOut(session, ch, output));
            return kDone;
        };
    });
}

void DefineSetup(Commands &commands) {
    commands.Define(
        commands.app(), "setup", "Write a channel's whole basic setup and output at once", [&](CLI::App *c) {
            const Arg &channel = AddChannel(commands.args(), c);
            const WaveSettings s = AddWaveSettings(commands.args(), c, kSetupDefaults);
            return [&channel, s](Context &ctx) {
                const int ch = DriverChannel(channel);
                // The wave has the default "sine", so it is known without reading the channel, and
                // wrong settings and fixed ranges are refused before connecting.
                const int wave = Choice(s.wave, kWaveNames);
                const int state = Choice(s.output, kSwitchNames);
                RefuseWhatTheWaveLacks(s, wave, std::string("a ") + NameOf(kWaveNames, wave));
                const WaveValues v = CheckWaveValues(s, wave, nullptr, true);
                const Instrument &instrument = ctx.Connect();
                // The frequency is checked a second time because its ceiling depends on the
                // connected model; this must come before SendSetup.
                CheckModel({&v.freq}, instrument.model());
                const vq42xx_session session = instrument.session();
                Expect("vq42xx_SendSetup", vq42xx_SendSetup(session, ch, wave, v.freq.value, v.amp.value,
                                                            v.offset.value, v.phase.value, v.duty.value, state));
                // SendSetup has no parameter for the delay, so it follows as a command of its own.
                // Without --delay the stored 0.0 is a mere filler and must not be sent.
                if (s.delay.given()) SendDelay(session, ch, v.delay);
                return kDone;
            };
        });
}

}  // namespace

const Arg &AddChannel(Args &args, CLI::App *command) { return args.Add(command, "channel", "1 or 2"); }

// Users count channels 1 and 2, the session API 0 and 1. Code that calls ReadSetup or prints a
// channel has to add the 1 back.
int DriverChannel(const Arg &channel) { return Integer(channel, limits::kChannel) - 1; }

void DefineChannelCommands(Commands &commands) {
    DefineIdentify(commands);
    DefineShow(commands);
    DefineSet(commands);
    DefineSetup(commands);
}

}  // namespace vq::cli
