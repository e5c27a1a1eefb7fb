// vq42xx selftest: a fixed sequence of every kind of operation on the
// instrument, each setting read back, printed as a table, and recorded so
// that the run can be replayed (docs/hardware.md, "Self-test"). It is safe for
// what is connected: both outputs off first and last, the amplitudes at
// their minimum and the offsets near zero unless --full is given and
// confirmed.
#include <cmath>
#include <cstdio>
#include <functional>
#include <iomanip>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "front/quantity.h"

namespace vq::cli {
namespace {

constexpr char kDefaultRecording[] = "vq42xx-selftest.jsonl";
constexpr char kStoreName[] = "selftest";
constexpr int kChannels = 2;
// Read-backs within this part of the value pass: the instrument may round.
constexpr double kRelativeTolerance = 1e-3;
constexpr double kAbsoluteTolerance = 1e-9;

enum class Verdict { kPass, kSent, kMismatch, kFailed, kSkipped };

const char *VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::kPass:
            return "pass";
        case Verdict::kSent:
            return "sent";
        case Verdict::kMismatch:
            return "MISMATCH";
        case Verdict::kFailed:
            return "FAILED";
        case Verdict::kSkipped:
            return "skipped";
    }
    return "";
}

struct Row {
    std::string operation, sent, read_back;
    Verdict verdict;
};

// The values of one run: the safe ones, or those of --full.
struct Levels {
    double amplitude, offset;
};
constexpr Levels kSafeLevels = {limits::kAmplitude.low, 0.01};
constexpr Levels kFullLevels = {5.0, 1.0};

// A channel's read-back, as vq42xx_Setup gives it (duty: a ramp's symmetry).
struct ReadBack {
    int wave = -1, output = -1;
    double frequency = 0, amplitude = 0, offset = 0, phase = 0, duty = 0;
};

bool Near(double sent, double read) {
    return std::fabs(sent - read) <= std::max(kAbsoluteTolerance, kRelativeTolerance * std::fabs(sent));
}

std::string WaveName(int wave) { return wave >= 0 && wave < int(kWaveNames.size()) ? kWaveNames[wave] : "?"; }

std::string OnOff(int state) { return state == VQ4210_ON ? "on" : state == VQ4210_OFF ? "off" : "?"; }

std::string StatusOf(int status) { return std::string(vq42xx_status_name(status)); }

// One setting of a channel: how to send it, its value as sent, and which
// field of the read-back must show it.
struct Setting {
    const char *name;
    const char *unit;
    double value;
    std::function<int(vq42xx_session, int channel)> send;
    double ReadBack::*field;
};

class SelfTest {
public:
    SelfTest(vq42xx_session session, const Levels &levels, int store)
        : session_(session), levels_(levels), store_(store) {}

    void Run(const struct vq42xx_identity &identity) {
        rows_.push_back({"identify", "*IDN?", std::string(identity.maker) + "," + identity.model + "," +
                                                  identity.serial + "," + identity.firmware,
                         Verdict::kPass});
        OutputsOff("outputs off first");
        for (int channel = 0; channel < kChannels; ++channel) TestChannel(channel);
        TestStore();
        closing_ = true;
        OutputsOff("outputs off last");
    }

    const std::vector<Row> &rows() const { return rows_; }
    bool failed() const { return failed_; }
    bool mismatched() const {
        for (const Row &row : rows_) {
            if (row.verdict == Verdict::kMismatch) return true;
        }
        return false;
    }

private:
    static std::string ChannelName(int channel) { return "C" + std::to_string(channel + 1); }

    // Runs `call`; a failure is its row, and after it nothing runs but the
    // last outputs off.
    bool Sent(const std::string &operation, const std::string &sent, const std::function<int()> &call) {
        if (failed_ && !closing_) return false;
        const int status = call();
        if (status == VQ42XX_SUCCESS) return true;
        rows_.push_back({operation, sent, StatusOf(status), Verdict::kFailed});
        failed_ = true;
        return false;
    }

    bool Read(const std::string &operation, const std::string &sent, int channel, ReadBack &read) {
        return Sent(operation, sent, [&] {
            return vq42xx_Setup(session_, channel, &read.wave, &read.frequency, &read.amplitude, &read.offset,
                                &read.phase, &read.duty, &read.output);
        });
    }

    void Compare(const std::string &operation, const std::string &sent, const std::string &read, bool equal) {
        rows_.push_back({operation, sent, read, equal ? Verdict::kPass : Verdict::kMismatch});
    }

    void OutputsOff(const std::string &operation) {
        for (int channel = 0; channel < kChannels; ++channel) {
            const std::string name = operation + " " + ChannelName(channel);
            ReadBack read;
            if (Sent(name, "off", [&] { return vq42xx_MainOut(session_, channel, VQ4210_OFF); }) &&
                Read(name, "off", channel, read)) {
                Compare(name, "off", OnOff(read.output), read.output == VQ4210_OFF);
            }
        }
    }

    void TestChannel(int channel) {
        SetWave(channel, VQ4210_WAVE_SINE);
        for (const Setting &setting : SineSettings()) Set(channel, setting);
        for (const int wave : {VQ4210_WAVE_SQUARE, VQ4210_WAVE_RAMP, VQ4210_WAVE_PULSE, VQ4210_WAVE_NOISE,
                               VQ4210_WAVE_DC, VQ4210_WAVE_SINE}) {
            SetWave(channel, wave);
            if (wave == VQ4210_WAVE_SQUARE || wave == VQ4210_WAVE_RAMP) Set(channel, DutyOf(wave));
        }
        Output(channel, VQ4210_ON);
        Output(channel, VQ4210_OFF);
        TestModes(channel);
    }

    std::vector<Setting> SineSettings() const {
        const int sine = VQ4210_WAVE_SINE;
        return {
            {"frequency", "Hz", 1234.5, [](vq42xx_session s, int c) { return vq42xx_MainFreq(s, c, 1234.5); },
             &ReadBack::frequency},
            {"amplitude", "Vpp", levels_.amplitude,
             [sine, a = levels_.amplitude](vq42xx_session s, int c) { return vq42xx_MainAmplitude(s, c, sine, a); },
             &ReadBack::amplitude},
            {"offset", "V", levels_.offset,
             [sine, o = levels_.offset](vq42xx_session s, int c) { return vq42xx_MainOffset(s, c, sine, o); },
             &ReadBack::offset},
            {"phase", "deg", 90, [](vq42xx_session s, int c) { return vq42xx_MainPhase(s, c, 90); },
             &ReadBack::phase},
        };
    }

    static Setting DutyOf(int wave) {
        return {wave == VQ4210_WAVE_RAMP ? "symmetry" : "duty", "%", 30,
                [wave](vq42xx_session s, int c) { return vq42xx_MainSym(s, c, wave, 30); }, &ReadBack::duty};
    }

    void Set(int channel, const Setting &setting) {
        const std::string operation = ChannelName(channel) + " " + setting.name;
        const std::string sent = FormatQuantity(setting.value, setting.unit);
        ReadBack read;
        if (!Sent(operation, sent, [&] { return setting.send(session_, channel); }) ||
            !Read(operation, sent, channel, read)) {
            return;
        }
        const double value = read.*setting.field;
        Compare(operation, sent, FormatQuantity(value, setting.unit), Near(setting.value, value));
    }

    void SetWave(int channel, int wave) {
        const std::string operation = ChannelName(channel) + " wave";
        ReadBack read;
        if (!Sent(operation, WaveName(wave), [&] { return vq42xx_ConfigMain(session_, channel, wave); }) ||
            !Read(operation, WaveName(wave), channel, read)) {
            return;
        }
        Compare(operation, WaveName(wave), WaveName(read.wave), read.wave == wave);
    }

    void Output(int channel, int state) {
        const std::string operation = ChannelName(channel) + " output";
        ReadBack read;
        if (!Sent(operation, OnOff(state), [&] { return vq42xx_MainOut(session_, channel, state); }) ||
            !Read(operation, OnOff(state), channel, read)) {
            return;
        }
        Compare(operation, OnOff(state), OnOff(read.output), read.output == state);
    }

    // The instrument answers no query of its modes: they are sent, and
    // accepted when the instrument's session reports no error.
    void Mode(int channel, const std::string &mode, const std::string &sent, const std::function<int()> &call) {
        const std::string operation = ChannelName(channel) + " " + mode;
        if (Sent(operation, sent, call)) rows_.push_back({operation, sent, "(not readable)", Verdict::kSent});
    }

    void TestModes(int channel) {
        const vq42xx_session s = session_;
        Mode(channel, "modulation", "am on", [=] {
            return vq42xx_setModulation(s, channel, VQ4210_MOD_AM, 50, 100, 0, VQ4210_SHAPE_SINE, VQ4210_SOURCE_INT);
        });
        Mode(channel, "modulation", "off",
             [=] { return vq42xx_setModulation(s, channel, VQ4210_MOD_OFF, 0, 0, 0, 0, 0); });
        Mode(channel, "sweep", "on", [=] {
            return vq42xx_setSweep(s, channel, 100, 10e3, 1, VQ4210_SOURCE_MAN, VQ4210_OFF, VQ4210_SWEEP_LINEAR,
                                   VQ4210_SWEEP_UP);
        });
        Mode(channel, "burst", "ncycle on", [=] {
            return vq42xx_setBurst(s, channel, VQ4210_BURST_NCYCLE, 0, VQ4210_SOURCE_MAN, 0.01, 0, 3, 0);
        });
    }

    // A waveform of every sample value's extremes and steps between,
    // uploaded, recalled equal, and played on the first channel.
    void TestStore() {
        std::vector<int> samples(VQ4210_ARB_POINTS);
        for (int i = 0; i < VQ4210_ARB_POINTS; ++i) samples[i] = -8192 + i;
        const std::string operation = "store " + std::to_string(store_);
        const std::string sent = std::to_string(samples.size()) + " samples";
        if (!Sent(operation + " upload", sent, [&] {
                return vq42xx_ArbStores(session_, store_, kStoreName, 1000, levels_.amplitude, 0, samples.data());
            })) {
            return;
        }
        std::vector<int> recalled(VQ4210_ARB_POINTS);
        if (!Sent(operation + " recall", sent, [&] { return vq42xx_ArbRecall(session_, store_, recalled.data()); })) {
            return;
        }
        std::size_t first = 0;
        while (first < samples.size() && samples[first] == recalled[first]) ++first;
        Compare(operation + " recall", sent,
                first == samples.size() ? "equal"
                                        : "sample " + std::to_string(first + 1) + ": " + std::to_string(recalled[first]),
                first == samples.size());
    }

    vq42xx_session session_;
    Levels levels_;
    int store_;
    std::vector<Row> rows_;
    bool failed_ = false;
    bool closing_ = false;  // the last outputs off run after a failure too
};

void PrintTable(std::ostream &out, const std::vector<Row> &rows) {
    std::size_t widths[3] = {9, 4, 9};
    for (const Row &row : rows) {
        widths[0] = std::max(widths[0], row.operation.size());
        widths[1] = std::max(widths[1], row.sent.size());
        widths[2] = std::max(widths[2], row.read_back.size());
    }
    const auto line = [&](const std::string &a, const std::string &b, const std::string &c, const char *d) {
        out << std::left << std::setw(int(widths[0])) << a << "  " << std::setw(int(widths[1])) << b << "  "
            << std::setw(int(widths[2])) << c << "  " << d << '\n';
    };
    line("operation", "sent", "read back", "verdict");
    for (const Row &row : rows) line(row.operation, row.sent, row.read_back, VerdictName(row.verdict));
}

// --full changes what reaches the outputs: it runs only when the user types
// "yes".
void Confirm(Context &ctx) {
    ctx.out << "vq42xx selftest --full sets amplitudes of " << FormatQuantity(kFullLevels.amplitude, "Vpp")
            << " and offsets of " << FormatQuantity(kFullLevels.offset, "V")
            << " with the outputs on; disconnect what cannot take them. Type yes to go on: " << std::flush;
    std::string answer;
    std::getline(ctx.in, answer);
    if (answer != "yes") throw Refusal("the full self-test was not confirmed; nothing was sent");
}

}  // namespace

void DefineSelfTest(Commands &commands) {
    commands.Define(
        commands.app(), "selftest",
        "Run the self-test on the instrument: every setting read back, the modes, a store; recorded for a report",
        [&](CLI::App *c) {
            Args &args = commands.args();
            const Arg &resource =
                args.Add(c, "--resource", "Resource name of the instrument (default: as the program's)", "");
            const Arg &record = args.AddPath(c, "--record", "File of the recording", "");
            const bool &full = args.Flag(c, "--full", "Larger amplitudes and offsets, after a confirmation");
            const Arg &store = args.Add(c, "--store", "User store the test overwrites, 1 to 10", "10");
            return [&](Context &ctx) {
                const int store_number = Integer(store, limits::kStore);
                if (full) Confirm(ctx);
                if (resource.given()) ctx.options.resource = resource.text;
                ctx.options.record = record.given()                ? record.text
                                     : !ctx.options.record.empty() ? ctx.options.record
                                                                   : kDefaultRecording;
                const Instrument &instrument = ctx.Connect();
                SelfTest test(instrument.session(), full ? kFullLevels : kSafeLevels, store_number);
                test.Run(instrument.identity());
                PrintTable(ctx.out, test.rows());
                ctx.out << "recording: " << ctx.options.record << " (docs/hardware.md says how to send it)\n";
                if (test.failed()) return static_cast<int>(kFailed);
                return static_cast<int>(test.mismatched() ? kUnverified : kDone);
            };
        });
}

}  // namespace vq::cli
