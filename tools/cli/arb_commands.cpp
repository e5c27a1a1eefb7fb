// arb select, play, upload and download: the arbitrary waveforms of the ten user
// stores, to and from the files users have.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/commands.h"
#include "front/escapes.h"
#include "front/file_output.h"
#include "front/json_schema.h"
#include "front/store_header.h"
#include "front/store_name.h"
#include "front/waveform_file.h"
#include "front/waveform_plot.h"

namespace vq::cli {

namespace {

// The returned action runs after the parse, so it holds references to the Arg entries and reads
// their text only then. User stores sit at the end of the index range: store n is index 49 + n, so
// store 3 is selected here with 52.
void DefineSelect(Commands &commands, CLI::App &arb) {
    commands.Define(arb, "select", "Select the arbitrary waveform a channel plays", [&](CLI::App *c) {
        const Arg &channel = AddChannel(commands.args(), c);
        const Arg &index = commands.args().Add(c, "index", "Waveform index, 2 to 59 (50 to 59: user stores 1 to 10)");
        return [&](Context &ctx) {
            // DriverChannel turns the user's 1 or 2 into 0 or 1. Both conversions stand before
            // Connect, so an argument that throws ends the command before the instrument is asked
            // for anything.
            const int ch = DriverChannel(channel);
            const int number = Integer(index, limits::kWaveformIndex);
            Expect("vq42xx_ArbSelect", vq42xx_ArbSelect(ctx.Connect().session(), ch, number));
            return kDone;
        };
    });
}

// Takes the store number itself, where select takes a waveform index: `arb play 3 --channel 1`
// names the store that select knows as 52.
void DefinePlay(Commands &commands, CLI::App &arb) {
    commands.Define(arb, "play", "Play a user store's waveform on a channel: select it, then the wave arb",
                    [&](CLI::App *c) {
                        const Arg &store = commands.args().Add(c, "store", "User store, 1 to 10");
                        // Spelled as an option, yet required, because Add makes every argument
                        // without a fallback required.
                        const Arg &channel = commands.args().Add(c, "--channel", "1 or 2");
                        return [&](Context &ctx) {
                            const int number = Integer(store, limits::kStore);
                            const int ch = DriverChannel(channel);
                            // The driver wants the channel before the store, the reverse of the
                            // command line. Both are plain ints, so the compiler would not notice
                            // a swap.
                            Expect("vq42xx_play", vq42xx_play(ctx.Connect().session(), ch, number));
                            return kDone;
                        };
                    });
}

// Reads the waveform of `file` ("-": the standard input).
WaveformFile ReadUpload(Context &ctx, const Arg &file, const std::optional<VoltScale> &volts) {
    // Declared outside the branch that opens it because `in` may point to it until the waveform
    // has been read.
    std::ifstream opened;
    std::istream *in = &ctx.in;
    if (file.text == "-") {
        // A script read from the standard input shares that stream, so taking samples from it
        // would swallow the commands that follow.
        if (ctx.input_holds_script) Refuse(file, "the standard input holds the commands");
    } else {
        std::error_code error;
        // Some platforms let a directory be opened as a file and fail only on reading, so it is
        // told apart first. With the error_code overload a missing path does not throw here: it
        // counts as no directory, and the open below reports it with its errno text.
        if (std::filesystem::is_directory(file.text, error)) {
            throw Failure("cannot read " + QuotedPath(file.text) + ": it is a directory");
        }
        opened.open(file.text, std::ios::binary);
        if (!opened) throw Failure("cannot read " + QuotedPath(file.text) + ": " + std::strerror(errno));
        in = &opened;
    }
    try {
        return ReadWaveformFile(*in, volts, VQ4210_ARB_POINTS);
    } catch (const Refusal &refusal) {
        // Adds which argument the message is about. It stays a Refusal, so RunAction still ends
        // with kRefused, while other exceptions from the reader pass through unchanged.
        throw Refusal(file.shown() + " refused: " + refusal.what());
    }
}

void PrintUpload(Context &ctx, int store, const std::string &name, const WaveformFile &waveform) {
    if (ctx.options.json) {
        // `points` counts the codes sent to the store, `points_read` the values found in the file;
        // they can differ when `resampled` is true. The `header` key appears only if a header line
        // was skipped, so readers of the JSON must treat it as optional.
        ctx.out << "{\"store\":" << store << ",\"name\":" << JsonString(name) << ",\"points\":" << waveform.codes.size()
                << ",\"points_read\":" << waveform.points_read
                << ",\"resampled\":" << (waveform.resampled ? "true" : "false")
                << (waveform.header ? ",\"header\":" + JsonString(*waveform.header) : "") << "}\n";
        return;
    }
    if (waveform.header) ctx.out << "skipped the header line \"" << Quoted(*waveform.header) << "\"\n";
    if (waveform.resampled) {
        ctx.out << "resampled " << waveform.points_read << " points to " << waveform.codes.size()
                << " by linear interpolation\n";
    }
    ctx.out << "store " << store << " \"" << Quoted(name) << "\": " << waveform.codes.size() << " points\n";
}

void DefineUpload(Commands &commands, CLI::App &arb) {
    commands.Define(arb, "upload", "Store a waveform from a file into a user store", [&](CLI::App *c) {
        Args &args = commands.args();
        const Arg &store = args.Add(c, "store", "User store, 1 to 10");
        const Arg &file = args.AddPath(c, "file",
                                       "File of sample codes (-8192 to 8191) or, with --volts, volts; one value or "
                                       "time,value per line; - for the standard input");
        // The empty fallback makes the option optional. The action asks given() rather than
        // testing the text, so an explicit empty name still reaches StoreName as a name.
        const Arg &name = args.Add(c, "--name", "Name of the waveform; the file's name when not given", "");
        const Arg &freq = args.Add(c, "--frequency,--freq", "Frequency, Hz", defaults::kStoreFrequency);
        const Arg &amp = args.Add(c, "--amplitude,--amp", "Amplitude, Vpp", defaults::kStoreAmplitude);
        const Arg &offset = args.Add(c, "--offset", "Offset, V", defaults::kStoreOffset);
        // The parse fills this flag after the definition has run, so it must stay a reference: a
        // copy taken here would remain false.
        const bool &volts = args.Flag(c, "--volts", "The file holds volts, scaled with --amplitude and --offset");
        return [&](Context &ctx) {
            // What can be checked without the instrument comes first, the whole file included, so
            // a bad number or an unreadable file leaves the store as it was.
            const int number = Integer(store, limits::kStore);
            const Real frequency = Quantity(freq, "Hz", limits::kFrequency);
            const Real amplitude = Quantity(amp, kAmplitudeUnit, limits::kStoreAmplitude);
            const Real mean = Quantity(offset, "V", limits::kStoreOffset);
            const std::string stored = StoreName(name.given() ? &name : nullptr, file);
            // The scale is passed only with --volts; without it the values in the file are taken
            // as sample codes, and amplitude and offset go to the store alone.
            const WaveformFile waveform =
                ReadUpload(ctx, file, volts ? std::optional(VoltScale{amplitude.value, mean.value}) : std::nullopt);
            const Instrument &instrument = ctx.Connect();
            // The model is known only once connected, so this check cannot join those above. It
            // still has to precede the write to the store.
            CheckModel({&frequency}, instrument.model());
            // The call gets a bare pointer and no count. ReadUpload therefore hands
            // VQ4210_ARB_POINTS to the reader as the length to deliver.
            Expect("vq42xx_ArbStores", vq42xx_ArbStores(instrument.session(), number, stored.c_str(), frequency.value,
                                                        amplitude.value, mean.value, waveform.codes.data()));
            PrintUpload(ctx, number, stored, waveform);
            return kDone;
        };
    });
}

void DefineDownload(Commands &commands, CLI::App &arb) {
    commands.Define(arb, "download", "Fetch a user store's waveform into a file", [&](CLI::App *c) {
        Args &args = commands.args();
        const Arg &store = args.Add(c, "store", "User store, 1 to 10");
        const Arg &file = args.AddPath(c, "file", "File to write; the standard output when not given or -", "");
        const Arg &plot = args.AddPath(c, "--plot", "SVG file to draw the waveform into", "");
        const bool &volts = args.Flag(c, "--volts", "Write volts, from the store's amplitude and offset");
        return [&](Context &ctx) {
            const int number = Integer(store, limits::kStore);
            // Leaving the file out and giving - mean the same: the samples go to the standard
            // output and no summary follows them.
            const bool to_file = file.given() && file.text != "-";
            OutputFiles files;
            // Samples for the standard output are held back here until the files are committed, so
            // a failed read or plot prints no partial waveform.
            std::ostringstream standard_output;
            std::ostream &data = to_file ? files.Add(file.text) : standard_output;
            // `data` may already refer to a stream that `files` owns and is written after this
            // second Add, so OutputFiles must not move its earlier streams.
            std::ostream *svg = plot.given() ? &files.Add(plot.text) : nullptr;
            const vq42xx_session session = ctx.Connect().session();
            // Volts need the amplitude and offset from the store's header, so that case recalls
            // the whole store; otherwise the codes are enough.
            const RecalledStore recalled = volts ? RecallStore(session, number) : RecallCodes(session, number);
            const std::vector<int> &points = recalled.codes;
            WriteWaveformFile(data, points, volts ? std::optional(recalled.header.scale) : std::nullopt);
            // The plot is drawn from the sample codes, also when --volts makes the data file hold
            // volts.
            if (svg != nullptr) WriteWaveformSvg(*svg, points, "user store " + std::to_string(number));
            // Comes after both writes and before anything is printed; an exception on the way here
            // leaves without a commit.
            files.Commit();
            ctx.out << standard_output.str();
            // A summary printed now would mix with the samples on the same stream.
            if (!to_file) return kDone;
            // These are iterators into `points`, which must hold at least one code to be
            // dereferenced. The summary reports codes even if the file was written in volts.
            const auto [low, high] = std::minmax_element(points.begin(), points.end());
            if (ctx.options.json) {
                ctx.out << "{\"store\":" << number << ",\"points\":" << points.size() << ",\"min\":" << *low
                        << ",\"max\":" << *high << "}\n";
            } else {
                ctx.out << "store " << number << ": " << points.size() << " points from " << *low << " to " << *high
                        << " in " << QuotedPath(file.text) << '\n';
            }
            return kDone;
        };
    });
}

}  // namespace

void DefineArbCommands(Commands &commands) {
    CLI::App *arb = commands.app().add_subcommand("arb", "Arbitrary waveforms: select, play, upload, download");
    // `arb` alone is a parse error, unlike an empty program line, which the parser accepts and
    // Execute reports itself.
    arb->require_subcommand(1);
    DefineSelect(commands, *arb);
    DefinePlay(commands, *arb);
    DefineUpload(commands, *arb);
    DefineDownload(commands, *arb);
}

}  // namespace vq::cli
