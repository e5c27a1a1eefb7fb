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

// Runs a fixed series of steps on the session and collects one row of text per result, which the
// command prints as a table once the run is over. Calls to the instrument go through
// SelfTest::Sent: the first failure there stops later calls, except for the closing round that
// switches the outputs off. A read-back that differs only marks its row, and the run goes on. The
// exit status is then drawn from the failure flag and the rows.
constexpr char kDefaultRecording[] = "vq42xx-selftest.jsonl";
constexpr char kStoreName[] = "selftest";
// Channels count from 0 in the calls and from 1 in the table, where they show as C1 and C2.
constexpr int kChannels = 2;
// Read-backs within this part of the value pass: the instrument may round.
constexpr double kRelativeTolerance = 1e-3;
// Takes over where the relative part becomes too narrow, for values below 1e-6 in size; for a sent
// value of zero it is the whole tolerance.
constexpr double kAbsoluteTolerance = 1e-9;

// A mismatch means that the call succeeded but the value read differs; failed means that a call
// returned a status other than success. Sent is for the modes, which have no read-back from the
// instrument to compare.
enum class Verdict { kPass, kSent, kMismatch, kFailed, kSkipped };

const char *VerdictName(Verdict verdict) {
    // Without a default case a compiler can warn about a verdict added to the enum but not here.
    // The return below covers a value outside the enum.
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

// Holds finished text, so printing needs no knowledge of units. In a failed row, read_back carries
// the name of the status instead of a value.
struct Row {
    std::string operation, sent, read_back;
    Verdict verdict;
};

// The values of one run: the safe ones, or those of --full.
struct Levels {
    // The amplitude serves the sine and the uploaded store, stdev the noise, and the offset both
    // the sine's offset and the noise's mean.
    double amplitude, stdev, offset;
};
// An offset of 0.01 V can be told from one that was never set: its tolerance is 1e-5 V, so a
// read-back of 0 is a mismatch.
constexpr Levels kSafeLevels = {limits::kAmplitude.low, limits::kNoiseDeviation.low, 0.01};
// A sine of 5 Vpp on an offset of 1 V peaks at 1 + 5/2 = 3.5 V. The question in Confirm quotes the
// amplitude and offset from here.
constexpr Levels kFullLevels = {5.0, 1.0, 1.0};

using ReadBack = struct vq42xx_channel;

// The tolerance follows the value sent, not the one read. For 1234.5 Hz it is 1.2345 Hz, so 1235
// passes and 1236 does not. A NaN read back compares false and so counts as a mismatch.
bool Near(double sent, double read) {
    return std::fabs(sent - read) <= std::max(kAbsoluteTolerance, kRelativeTolerance * std::fabs(sent));
}

// The number may come from the instrument's reply, so one outside the table gives "?" and does not
// index past its end.
std::string WaveName(int wave) { return wave >= 0 && wave < int(kWaveNames.size()) ? kWaveNames[wave] : "?"; }

std::string OnOff(int state) { return state == VQ4210_ON ? "on" : state == VQ4210_OFF ? "off" : "?"; }

std::string StatusOf(int status) { return std::string(vq42xx_status_name(status)); }

// One setting of a channel: how to send it, its value as sent, and which
// field of the read-back must show it.
struct Setting {
    const char *name;
    const char *unit;
    // Only the expected value for the table and the comparison. The send function carries its own
    // copy of the number, so a change has to be made in both places, as with the 1234.5 of the
    // frequency.
    double value;
    std::function<int(vq42xx_session, int channel)> send;
    // A pointer to the member, so that one function, Set, can pick the right field of the
    // read-back for any setting.
    double ReadBack::*field;
    unsigned bit;  // the read-back holds it
};

// One object serves one run: failed_ and closing_ are set along the way and never reset, and rows_
// only grows. It holds the session without closing it, so the session must stay open until Run
// returns.
class SelfTest {
public:
    SelfTest(vq42xx_session session, const Levels &levels, int store)
        : session_(session), levels_(levels), store_(store) {}

    void Run(const struct vq42xx_identity &identity) {
        // Sends nothing: the identity was handed in by the caller, so this row always passes and
        // just puts the instrument on record at the top of the table.
        rows_.push_back(
            {"identify", "*IDN?",
             std::string(identity.maker) + "," + identity.model + "," + identity.serial + "," + identity.firmware,
             Verdict::kPass});
        OutputsOff("outputs off first");
        for (int channel = 0; channel < kChannels; ++channel) TestChannel(channel);
        TestStore();
        // Has to be set before the last round, or Sent would skip it after a failure and an output
        // could be left on.
        closing_ = true;
        OutputsOff("outputs off last");
    }

    const std::vector<Row> &rows() const { return rows_; }
    bool failed() const { return failed_; }
    // Looks through the rows because a mismatch, unlike a failure, sets no flag.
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
        // Skipped calls leave no row, so after a failure the table goes on with the closing rows
        // alone.
        if (failed_ && !closing_) return false;
        const int status = call();
        // Only plain success counts. Any other status, including one that merely warns, fails the
        // step and with it the run.
        if (status == VQ42XX_SUCCESS) return true;
        rows_.push_back({operation, sent, StatusOf(status), Verdict::kFailed});
        failed_ = true;
        return false;
    }

    bool Read(const std::string &operation, const std::string &sent, int channel, ReadBack &read) {
        // Cleared first, so that nothing from before the call can pass for a value read.
        read = {};
        return Sent(operation, sent, [&] { return vq42xx_read_channel(session_, channel, &read); });
    }

    void Compare(const std::string &operation, const std::string &sent, const std::string &read, bool equal) {
        // Leaves failed_ alone, so the steps after a mismatch still run.
        rows_.push_back({operation, sent, read, equal ? Verdict::kPass : Verdict::kMismatch});
    }

    // Runs `call`, reads `channel` back and compares the wave or the
    // output state with `expected`.
    void SendAndReadBack(const std::string &operation, int channel, const std::function<int()> &call,
                         int ReadBack::*field, int expected) {
        // The member pointer also decides how the numbers are put into words: the wave field by
        // wave names, any other as on or off. A third kind of field would need a case of its own
        // here and below.
        const std::string sent = field == &ReadBack::wave ? WaveName(expected) : OnOff(expected);
        ReadBack read;
        // The short circuit matters: the channel is read only if the call succeeded, and Sent or
        // Read has by then added the failed row.
        if (!Sent(operation, sent, call) || !Read(operation, sent, channel, read)) return;
        const int shown = read.*field;
        Compare(operation, sent, field == &ReadBack::wave ? WaveName(shown) : OnOff(shown), shown == expected);
    }

    void OutputsOff(const std::string &operation) {
        // In the closing round a failure on C1 does not keep C2 from being switched off, because
        // Sent no longer holds calls back then.
        for (int channel = 0; channel < kChannels; ++channel) {
            SendAndReadBack(
                operation + " " + ChannelName(channel), channel,
                [&] { return vq42xx_MainOut(session_, channel, VQ4210_OFF); }, &ReadBack::output, VQ4210_OFF);
        }
    }

    // The amplitude first, so that no wave ever reaches an output at more.
    void TestChannel(int channel) {
        // The sine is selected before its settings are sent, and read back like any other wave.
        SetWave(channel, VQ4210_WAVE_SINE);
        for (const Setting &setting : SineSettings()) Set(channel, setting);
        // Ends on the sine, for which SettingsOf has nothing to add. The output is therefore
        // switched on below with the wave whose amplitude and offset were set first.
        for (const int wave : {VQ4210_WAVE_SQUARE, VQ4210_WAVE_RAMP, VQ4210_WAVE_PULSE, VQ4210_WAVE_NOISE,
                               VQ4210_WAVE_DC, VQ4210_WAVE_SINE}) {
            SetWave(channel, wave);
            for (const Setting &setting : SettingsOf(wave)) Set(channel, setting);
        }
        Output(channel, VQ4210_ON);
        // Off again before the modes are tried, so they are switched with this channel's output
        // off.
        Output(channel, VQ4210_OFF);
        TestModes(channel);
    }

    // The levels are copied into the lambdas, so a Setting depends neither on this object nor on
    // the call that made it. The amplitude stands first because TestChannel sends the list in
    // order.
    std::vector<Setting> SineSettings() const {
        const int sine = VQ4210_WAVE_SINE;
        return {
            {"amplitude", "Vpp", levels_.amplitude,
             [sine, a = levels_.amplitude](vq42xx_session s, int c) { return vq42xx_MainAmplitude(s, c, sine, a); },
             &ReadBack::amplitude, VQ42XX_HAS_AMPLITUDE},
            {"frequency", "Hz", 1234.5, [](vq42xx_session s, int c) { return vq42xx_MainFreq(s, c, 1234.5); },
             &ReadBack::frequency, VQ42XX_HAS_FREQUENCY},
            {"offset", "V", levels_.offset,
             [sine, o = levels_.offset](vq42xx_session s, int c) { return vq42xx_MainOffset(s, c, sine, o); },
             &ReadBack::offset, VQ42XX_HAS_OFFSET},
            {"phase", "deg", 90, [](vq42xx_session s, int c) { return vq42xx_MainPhase(s, c, 90); }, &ReadBack::phase,
             VQ42XX_HAS_PHASE},
        };
    }

    // The settings a wave has beyond those of the sine.
    std::vector<Setting> SettingsOf(int wave) const {
        // Builds a 30 % setting sent through vq42xx_MainSym. The same call sets the duty of square
        // and pulse and the symmetry of the ramp; only the label, the field and the bit differ.
        const auto duty = [wave](const char *name, double ReadBack::*field, unsigned bit) {
            return Setting{name,  "%", 30, [wave](vq42xx_session s, int c) { return vq42xx_MainSym(s, c, wave, 30); },
                           field, bit};
        };
        switch (wave) {
            case VQ4210_WAVE_SQUARE:
                return {duty("duty", &ReadBack::duty, VQ42XX_HAS_DUTY)};
            case VQ4210_WAVE_RAMP:
                return {duty("symmetry", &ReadBack::symmetry, VQ42XX_HAS_SYMMETRY)};
            case VQ4210_WAVE_PULSE:
                return {duty("duty", &ReadBack::duty, VQ42XX_HAS_DUTY),
                        {"delay", "s", 1e-4, [](vq42xx_session s, int c) { return vq42xx_set_delay(s, c, 1e-4); },
                         &ReadBack::delay, VQ42XX_HAS_DELAY}};
            // For noise the amplitude call carries the standard deviation and the offset call the
            // mean, and the read-back shows them in fields of their own.
            case VQ4210_WAVE_NOISE:
                return {{"stdev", "V", levels_.stdev,
                         [d = levels_.stdev](vq42xx_session s, int c) {
                             return vq42xx_MainAmplitude(s, c, VQ4210_WAVE_NOISE, d);
                         },
                         &ReadBack::stdev, VQ42XX_HAS_STDEV},
                        {"mean", "V", levels_.offset,
                         [m = levels_.offset](vq42xx_session s, int c) {
                             return vq42xx_MainOffset(s, c, VQ4210_WAVE_NOISE, m);
                         },
                         &ReadBack::mean, VQ42XX_HAS_MEAN}};
            // DC and the sine: for these only the choice of the wave is tested at this point.
            default:
                return {};
        }
    }

    // Sends one setting, reads the whole channel back and compares the one field. The table shows
    // both values through FormatQuantity, but the comparison uses the unformatted numbers.
    void Set(int channel, const Setting &setting) {
        const std::string operation = ChannelName(channel) + " " + setting.name;
        const std::string sent = FormatQuantity(setting.value, setting.unit);
        ReadBack read;
        if (!Sent(operation, sent, [&] { return setting.send(session_, channel); }) ||
            !Read(operation, sent, channel, read)) {
            return;
        }
        const double value = read.*setting.field;
        // Read clears the struct, so a value missing from the reply looks like 0. The bit tells
        // the two apart, and a missing value is a mismatch even where 0 would be near enough.
        const bool given = (read.settings & setting.bit) != 0;
        Compare(operation, sent, given ? FormatQuantity(value, setting.unit) : "(not in the reply)",
                given && Near(setting.value, value));
    }

    void SetWave(int channel, int wave) {
        SendAndReadBack(
            ChannelName(channel) + " wave", channel, [&] { return vq42xx_ConfigMain(session_, channel, wave); },
            &ReadBack::wave, wave);
    }

    void Output(int channel, int state) {
        SendAndReadBack(
            ChannelName(channel) + " output", channel, [&] { return vq42xx_MainOut(session_, channel, state); },
            &ReadBack::output, state);
    }

    // The instrument answers no query of its modes: they are sent, accepted
    // when the session reports no error, and shown as the session sent them.
    struct ModeStep {
        const char *mode, *sent;
        std::function<int(vq42xx_session, int channel)> send;
        // A plain function pointer that picks one mode's state out of the struct; the lambdas in
        // TestModes convert to it because they capture nothing.
        int (*state)(const struct vq42xx_modes &);
    };

    void Mode(int channel, const ModeStep &step) {
        const std::string operation = ChannelName(channel) + " " + step.mode;
        // The word struct is needed: a function has the same name and would otherwise hide the
        // type.
        struct vq42xx_modes modes {};
        // The second call asks the session for its modes only once the first has succeeded. Both
        // use the same label, so a failed row shows the status but not which of the two calls gave
        // it.
        if (!Sent(operation, step.sent, [&] { return step.send(session_, channel); }) ||
            !Sent(operation, step.sent, [&] { return vq42xx_modes(session_, channel, &modes); })) {
            return;
        }
        const int state = step.state(modes);
        // The verdict is kSent whatever the state: the state is shown for the reader and not
        // compared.
        rows_.push_back({operation, step.sent,
                         std::string(state == VQ42XX_MODE_ON    ? "on"
                                     : state == VQ42XX_MODE_OFF ? "off"
                                                                : "unknown") +
                             " as sent",
                         Verdict::kSent});
    }

    void TestModes(int channel) {
        const auto modulation = [](const struct vq42xx_modes &m) { return m.modulation.state; };
        const auto sweep = [](const struct vq42xx_modes &m) { return m.sweep.state; };
        const auto burst = [](const struct vq42xx_modes &m) { return m.burst.state; };
        // Each mode is switched off right after it was switched on, so in a run without failures
        // no two are on together and none stays on for the steps that follow.
        const ModeStep steps[] = {
            {"modulation", "am on",
             [](vq42xx_session s, int c) {
                 return vq42xx_setModulation(s, c, VQ4210_MOD_AM, 50, 100, 0, VQ4210_SHAPE_SINE, VQ4210_SOURCE_INT);
             },
             modulation},
            {"modulation", "off", vq42xx_modulation_off, modulation},
            {"sweep", "on",
             [](vq42xx_session s, int c) {
                 // The values stand in the order of the sweep command's options: start 100 Hz,
                 // stop 10 kHz, time 1 s, source, trigger output, law, direction.
                 return vq42xx_setSweep(s, c, 100, 10e3, 1, VQ4210_SOURCE_MAN, VQ4210_OFF, VQ4210_SWEEP_LINEAR,
                                        VQ4210_SWEEP_UP);
             },
             sweep},
            {"sweep", "off", vq42xx_sweep_off, sweep},
            {"burst", "ncycle on",
             [](vq42xx_session s, int c) {
                 return vq42xx_setBurst(s, c, VQ4210_BURST_NCYCLE, 0, VQ4210_SOURCE_MAN, 0.01, 0, 3, 0);
             },
             burst},
            {"burst", "off", vq42xx_burst_off, burst},
        };
        for (const ModeStep &step : steps) Mode(channel, step);
    }

    // A waveform of every sample value's extremes and steps between,
    // uploaded, recalled equal, and played on the first channel.
    void TestStore() {
        std::vector<int> samples(VQ4210_ARB_POINTS);
        // Rises by one per sample from -8192, so no two samples are equal and a shifted or swapped
        // stretch shows up as a difference.
        for (int i = 0; i < VQ4210_ARB_POINTS; ++i) samples[i] = -8192 + i;
        const std::string operation = "store " + std::to_string(store_);
        const std::string sent = std::to_string(samples.size()) + " samples";
        if (!Sent(operation + " upload", sent, [&] {
                // Overwrites the user's store. The waveform is uploaded with the amplitude of this
                // run's levels, so --full applies to it too.
                return vq42xx_ArbStores(session_, store_, kStoreName, 1000, levels_.amplitude, 0, samples.data());
            })) {
            return;
        }
        // The recall call is given no size, so the buffer must have room for all VQ4210_ARB_POINTS
        // samples beforehand.
        std::vector<int> recalled(VQ4210_ARB_POINTS);
        struct vq42xx_store_info info {};
        if (!Sent(operation + " recall", sent,
                  [&] { return vq42xx_recall(session_, store_, recalled.data(), &info); })) {
            return;
        }
        // Stops at the first difference, or at the size if there is none. Samples are counted from
        // 1 in the table: if index 4 came back as 0 and not -8188, the row reads "sample 5: 0".
        std::size_t first = 0;
        while (first < samples.size() && samples[first] == recalled[first]) ++first;
        Compare(operation + " recall", sent,
                first == samples.size()
                    ? "equal"
                    : "sample " + std::to_string(first + 1) + ": " + std::to_string(recalled[first]),
                first == samples.size());
        Compare(operation + " name", kStoreName, info.name, std::string(info.name) == kStoreName);
        // Runs even if the samples or the name differ, since a mismatch does not stop the test.
        Play();
    }

    void Play() {
        // The read-back can confirm only that the channel now has the arbitrary wave, not which
        // store it plays.
        SendAndReadBack(
            "C1 play store " + std::to_string(store_), 0, [&] { return vq42xx_play(session_, 0, store_); },
            &ReadBack::wave, VQ4210_WAVE_ARB);
    }

    vq42xx_session session_;
    Levels levels_;
    int store_;
    std::vector<Row> rows_;
    bool failed_ = false;
    bool closing_ = false;  // the last outputs off run after a failure too
};

void PrintTable(std::ostream &out, const std::vector<Row> &rows) {
    // The starting widths are the lengths of the headings "operation", "sent" and "read back", so
    // a column is never narrower than its heading. The verdict comes last and needs no padding.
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
    // Flushed explicitly because the question ends without a newline and could otherwise stay in
    // the buffer while the program waits.
    ctx.out << "vq42xx selftest --full sets amplitudes of " << FormatQuantity(kFullLevels.amplitude, "Vpp")
            << " and offsets of " << FormatQuantity(kFullLevels.offset, "V")
            << " with the outputs on; disconnect what cannot take them. Type yes to go on: " << std::flush;
    std::string answer;
    std::getline(ctx.in, answer);
    // Only the exact word is accepted: "YES" or "yes " is refused. At the end of the input the
    // answer stays empty, which refuses as well, so an unattended run cannot slip through.
    if (answer != "yes") throw Refusal("the full self-test was not confirmed; nothing was sent");
}

}  // namespace

// Registers the command and, when it runs, settles the options, connects, runs the test and
// prints. The table is printed after a failed run too, since SelfTest turns failures of its calls
// into rows.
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
                // Checked before the question is asked, so nobody confirms a run that is then
                // refused for its store number.
                const int store_number = Integer(store, limits::kStore);
                if (full) Confirm(ctx);
                // The resource and the recording are written into the context's options before
                // Connect, which takes no arguments of its own.
                if (resource.given()) ctx.options.resource = resource.text;
                // The command's own --record comes first, then a recording already named in the
                // program's options, then the default name, so the test never runs without a name
                // for its recording.
                ctx.options.record = record.given()                ? record.text
                                     : !ctx.options.record.empty() ? ctx.options.record
                                                                   : kDefaultRecording;
                const Instrument &instrument = ctx.Connect();
                SelfTest test(instrument.session(), full ? kFullLevels : kSafeLevels, store_number);
                test.Run(instrument.identity());
                PrintTable(ctx.out, test.rows());
                ctx.out << "recording: " << ctx.options.record << " (docs/hardware.md says how to send it)\n";
                // A failure outranks a mismatch when both occurred. The casts give both returns
                // the type int, since a lambda with a deduced return type needs them to agree.
                if (test.failed()) return static_cast<int>(kFailed);
                return static_cast<int>(test.mismatched() ? kUnverified : kDone);
            };
        });
}

}  // namespace vq::cli
