// The program's command line: its options, the subcommands of each scope,
// parse errors with suggestions, --version, and the candidates of the bash
// completion.
#include "cli/cli.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "cli/demo.h"
#include "cli/program.h"
#include "front/escapes.h"
#include "vq42xx.h"

namespace vq::cli {

namespace {

constexpr char kDescription[] =
    "Controls a VQ4210 or VQ4220 function generator through the session API of the vq4210-4220 driver.\n"
    "Values take SI prefixes: 1k, 2.5M, 100m, 10u; channels are 1 and 2.";

std::string VersionText() {
    // The program version is joined into the literal at compile time, so the macro must be a
    // string literal. The last line asks the library itself while the program runs.
    return std::string("vq42xx " VQ42XX_PROGRAM_VERSION "\ndriver library vq4210-4220 " VQ42XX_PROGRAM_VERSION
                       "\nsession API libvq42xx ") +
           vq42xx_version();
}

void DefineDemo(Commands &commands) {
    commands.Define(
        commands.app(), "demo", "A guided tour of the session API against the simulated instrument", [&](CLI::App *c) {
            const Arg &plot =
                commands.args().Add(c, "--plot", "SVG file for the plot of the tour's waveform", "demo-waveform.svg");
            return [&plot](Context &ctx) {
                // The tour falls back to the simulator when no backend was named. The plot option
                // has a default, so its text can be used without asking given(). RunDemo's own
                // result becomes the exit status, which lets a failed verification differ from
                // other failures.
                return RunDemo(ctx.out, plot.text,
                               {ctx.options.visa.empty() ? "@sim" : ctx.options.visa, "", ctx.options.record});
            };
        });
}

// The edits that turn `a` into `b`: insertions, deletions, substitutions and
// swaps of neighbours.
std::size_t Distance(std::string_view a, std::string_view b) {
    // d[i][j] is the cost of turning the first i characters of `a` into the first j of `b`. The
    // first column and row are pure deletions and insertions, hence i and j.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours in reverse order cost one edit on top of what came before them. For
            // "hsow" and "show", d[2][2] becomes d[0][0] + 1 = 1, and the matching "ow" leaves the
            // result at 1. The bounds keep the i - 2 and j - 2 lookups inside the strings.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::string CommandPath(const CLI::App &command) {
    std::string path;
    // Climbs from the command to the root and puts each name in front. The root has no parent and
    // is left out, so upload gives "arb upload" and the program itself an empty string.
    for (const CLI::App *at = &command; at->get_parent() != nullptr; at = at->get_parent()) {
        path = at->get_name() + (path.empty() ? "" : " " + path);
    }
    return path;
}

std::vector<std::string> SubcommandNames(const CLI::App &command) {
    std::vector<std::string> names;
    // Passing a filter makes CLI11 return the declared subcommands rather than the parsed ones. An
    // empty group is how CLI11 hides a command from the help, so hidden ones are not suggested
    // either.
    for (const CLI::App *sub : command.get_subcommands([](const CLI::App *s) { return !s->get_group().empty(); })) {
        names.push_back(sub->get_name());
    }
    return names;
}

std::string Closest(const std::vector<std::string> &names, const std::string &unknown) {
    std::string best;
    // Starts one above the largest distance accepted, which is a third of the word's length but at
    // least 1. "stup" has 4 characters, so the limit is 1 and "setup", one insertion away, is
    // found. The comparison is strict, so the earlier of two equally close names wins, and the
    // result is empty if none is near enough.
    std::size_t best_distance = std::max<std::size_t>(1, unknown.size() / 3) + 1;
    for (const std::string &name : names) {
        if (const std::size_t distance = Distance(unknown, name); distance < best_distance) {
            best = name;
            best_distance = distance;
        }
    }
    return best;
}

namespace {

// The subcommand the parse reached deepest.
const CLI::App *DeepestParsed(const CLI::App &app) {
    // At most one subcommand per level can be parsed at the top, so following the first parsed one
    // is enough. For `arb uplod` the walk stops at arb, and the suggestions then come from its
    // subcommands.
    for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; })) {
        if (sub->parsed()) return DeepestParsed(*sub);
    }
    return &app;
}

// "; it belongs after run" for an option of the subcommand the parse reached
// that was given before it; "; did you mean setup?" for a word close to a
// subcommand or an option of that subcommand; else empty.
std::string Suggestion(const CLI::App &app, const std::string &unknown) {
    const CLI::App &reached = *DeepestParsed(app);
    if (&reached != &app && unknown.starts_with("-")) {
        for (const CLI::Option *option : reached.get_options()) {
            // Cuts off an attached value, so "--output=on" is looked up as "--output". An option
            // typed after its subcommand would have been consumed there, so a match means it came
            // too early.
            if (option->check_name(unknown.substr(0, unknown.find('=')))) {
                return "; it belongs after " + CommandPath(reached);
            }
        }
    }
    std::vector<std::string> names = SubcommandNames(reached);
    for (const CLI::Option *option : reached.get_options()) {
        // get_lnames returns long names without their dashes, which have to be back before they
        // are compared with what was typed.
        for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
    }
    const std::string closest = Closest(names, unknown);
    return closest.empty() ? "" : "; did you mean " + closest + "?";
}

// CLI11's message with each word as messages quote what the user typed.
std::string Sanitized(const std::string &message) {
    std::string sanitized;
    // The bound is inclusive so that a message ending in a space keeps it: the last round then
    // adds an empty word. After the final word `at` is one past the size, which ends the loop.
    for (std::size_t at = 0; at <= message.size();) {
        const std::size_t end = std::min(message.find(' ', at), message.size());
        sanitized += (at > 0 ? " " : "") + Quoted(message.substr(at, end - at));
        at = end + 1;
    }
    return sanitized;
}

int ReportParseError(CLI::App &app, const CLI::ParseError &error, Context &ctx, const std::vector<std::string> &words,
                     const std::string &prefix) {
    // CLI11 reports --help and --version as parse errors with exit code 0; app.exit prints their
    // text, and they count as success.
    if (error.get_exit_code() == 0) return app.exit(error, ctx.out, ctx.err) == 0 ? kDone : kRefused;
    std::string message = Sanitized(error.what());
    const std::vector<std::string> extras = app.remaining(true);
    // CLI11 joins the leftover words into one text, where their boundaries are lost; quoting them
    // one by one keeps an argument with spaces recognizable.
    if (dynamic_cast<const CLI::ExtrasError *>(&error) != nullptr) {
        message = extras.size() == 1 ? "unexpected argument:" : "unexpected arguments:";
        for (const std::string &extra : extras) message += " " + Quoted(extra);
    }
    if (!extras.empty()) message += Suggestion(app, extras.front());
    // The parse broke off, so --json may not have reached the options yet; the raw words are
    // searched too. The setting is put back afterwards because the same context may serve further
    // lines.
    const bool json = ctx.options.json || std::find(words.begin(), words.end(), "--json") != words.end();
    const bool saved = std::exchange(ctx.options.json, json);
    ctx.Report(prefix + message, std::nullopt);
    ctx.options.json = saved;
    return kRefused;
}

// Turns exceptions into exit statuses, so that one failing line of a script or shell does not
// unwind its caller. Handlers are tried in order, which is why the general std::exception comes
// last.
int RunAction(const Action &action, Context &ctx, const std::string &prefix) {
    try {
        return action(ctx);
    } catch (const Refusal &refusal) {
        ctx.Report(prefix + refusal.what(), refusal.status());
        return kRefused;
    } catch (const Failure &failure) {
        ctx.Report(prefix + failure.what(), failure.status());
        return kFailed;
    } catch (const std::exception &failure) {
        ctx.Report(prefix + failure.what(), std::nullopt);
        return kFailed;
    }
}

// `status`, or when the standard output lost what was written to it, the
// failure that says so.
int Delivered(Context &ctx, int status) {
    // A stream failure need not set errno, so an older value is cleared first; otherwise the
    // message could name an unrelated error.
    errno = 0;
    // Output may sit in the buffer until now, so a full disk can show up only at this flush. The
    // stream's own state is tested as well, for writes that failed earlier.
    if (ctx.out.rdbuf()->pubsync() == 0 && ctx.out) return status;
    const int error = errno;
    ctx.Report("cannot write the standard output" + (error != 0 ? ": " + std::string(std::strerror(error)) : ""),
               std::nullopt);
    // The larger status wins: 0 and 1 become 2, while the 3 of a failed verification is kept.
    return std::max<int>(status, kFailed);
}

}  // namespace

void DeclareProgram(CLI::App &app, Commands &commands, Scope scope, Options &options, LineFlags &flags) {
    // The program's own line writes straight into the options of the context. Other scopes write
    // --trace and --json into `flags`, which last for one line, and do not offer the backend,
    // resource or recording options.
    if (scope == Scope::kProgram) {
        app.add_option("--visa", options.visa,
                       "VISA backend: @sim, @sim:VQ4220,VQ4210, @usb or a VISA library's path (default: VQ4210_VISA)");
        app.add_option("-r,--resource", options.resource,
                       "Resource name of the instrument (default: the first one found; see list)");
        app.add_flag("--trace", options.trace, "Print every command and reply on the standard error");
        app.add_option("--record", options.record,
                       "Record the session's traffic to FILE, for a replay (see docs/recording.md)")
            ->type_name("FILE");
        app.add_flag("--json", options.json, "Print read-back, identities and errors as JSON");
        app.set_version_flag("--version", VersionText());
    } else {
        app.add_flag("--trace", flags.trace, "Print every command and reply on the standard error");
        app.add_flag("--json", flags.json, "Print read-back, identities and errors as JSON");
    }
    if (scope == Scope::kShell) {
        app.footer("In the shell: help [SUBCOMMAND] prints this help or a subcommand's, exit or quit ends it.");
    }
    // At most one subcommand, so that an unknown word is reported as such
    // rather than as a missing subcommand.
    app.require_subcommand(0, 1);
    // Lets an option the subcommand does not know be taken by the program, as in `identify
    // --json`. CLI11 copies this setting into a subcommand when it is created, so the call must
    // come before the definitions below.
    app.fallthrough();
    DefineChannelCommands(commands);
    DefineModeCommands(commands);
    DefineArbCommands(commands);
    DefinePassThrough(commands);
    DefineList(commands);
    // Lines run in other scopes do not know these subcommands, so using one there is reported as
    // an unexpected argument.
    if (scope == Scope::kProgram) {
        DefineScripts(commands);
        DefineSelfTest(commands);
        DefineDemo(commands);
#ifdef VQ42XX_WITH_PANEL
        DefinePanel(commands);
#endif
    }
}

// Each line gets a new parser, so no value or count carries over from the line before; what lasts
// between lines lives in `ctx`. The parser, commands and flags must stay alive until the action
// returns, because it reads its arguments through references.
int Execute(const std::vector<std::string> &words, Context &ctx, Scope scope, const std::string &prefix) {
    CLI::App app(kDescription, "vq42xx");
    Commands commands(app);
    LineFlags flags;
    DeclareProgram(app, commands, scope, ctx.options, flags);
    try {
        // This overload of parse takes words from the back of the vector, so they go in reversed:
        // `arb play 3` is passed as "3", "play", "arb".
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError &error) {
        return ReportParseError(app, error, ctx, words, prefix);
    }
    const Action *action = commands.Chosen();
    // The parser accepts a line without a subcommand, so that case is caught here, and the help
    // goes to the error stream, away from the results.
    if (action == nullptr) {
        ctx.Report(prefix + "a subcommand is required", std::nullopt);
        ctx.err << app.help();
        return kRefused;
    }
    // A flag on the line can switch a setting on but not off, and only for this action. RunAction
    // turns the exceptions it catches into a status, so the two settings are put back after a
    // failed action too.
    const Options saved = ctx.options;
    ctx.options.json = ctx.options.json || flags.json;
    ctx.options.trace = ctx.options.trace || flags.trace;
    const int status = RunAction(*action, ctx, prefix);
    ctx.options.json = saved.json;
    ctx.options.trace = saved.trace;
    return status;
}

int Run(const std::vector<std::string> &args, std::istream &in, std::ostream &out, std::ostream &err) {
    // Answered before a Context exists and before the parser runs, since the shell asks on each
    // completion and expects nothing but candidates, one per line.
    if (!args.empty() && args.front() == "__complete") {
        for (const std::string &candidate :
             CompletionCandidates(std::vector<std::string>(args.begin() + 1, args.end()))) {
            out << candidate << '\n';
        }
        return kDone;
    }
    if (args.size() == 1 && args.front() == "__manual") {
        WriteManualSections(out);
        return kDone;
    }
    Context ctx(in, out, err);
    // The calls nest in the order they must happen: the command runs, ReplayFinished may then
    // change its status, and Delivered flushes the output last, once nothing more is to be printed
    // there.
    return Delivered(ctx, ctx.ReplayFinished(Execute(args, ctx, Scope::kProgram, "")));
}

}  // namespace vq::cli
