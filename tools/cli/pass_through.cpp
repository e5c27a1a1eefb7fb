// write and query: commands the session API's operations do not wrap, sent
// as the user wrote them, control characters as escapes; replies escaped, or
// as they came.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "front/escapes.h"
#include "front/json_schema.h"

namespace vq::cli {

namespace {

// The most bytes of a reply that query prints; the rest is read and dropped.
constexpr std::size_t kReplyRoom = std::size_t{1} << 20;

// Turns the typed text into the bytes to send. The checks come after the unescaping because an
// escape such as \x00 becomes a zero byte only then. Nothing is appended: a closing \r has to be
// typed by the user.
std::string Bytes(const Arg &text) {
    std::string error;
    const std::optional<std::string> bytes = Unescaped(text.text, error);
    if (!bytes) Refuse(text, error);
    if (bytes->empty()) Refuse(text, "nothing to send");
    // Both callers pass the result on as c_str(), where a zero byte would end the command early
    // and drop the rest unnoticed.
    if (bytes->find('\0') != std::string::npos) Refuse(text, "a command cannot hold a zero byte");
    return *bytes;
}

// Shared so that write and query take the same text and show the same help. The doubled
// backslashes make the help show the escapes themselves.
const Arg &AddText(Commands &commands, CLI::App *c) {
    return commands.args().Add(c, "text",
                               "The command, with escapes \\r \\n \\t \\\\ \\xNN; the instrument's commands end "
                               "with \\r");
}

void DefineWrite(Commands &commands) {
    commands.Define(commands.app(), "write", "Send a command as it is written", [&](CLI::App *c) {
        const Arg &text = AddText(commands, c);
        return [&](Context &ctx) {
            const std::string bytes = Bytes(text);
            Expect("vq42xx_write", vq42xx_write(ctx.Connect().session(), bytes.c_str()));
            return kDone;
        };
    });
}

void DefineQuery(Commands &commands) {
    commands.Define(commands.app(), "query", "Send a command and print its reply, escaped", [&](CLI::App *c) {
        const Arg &text = AddText(commands, c);
        const bool &raw = commands.args().Flag(c, "--raw", "Print the reply's bytes as they came, for pipelines");
        return [&](Context &ctx) {
            // Checked when the command runs, since --json is an option outside this subcommand,
            // and before anything is sent.
            if (raw && ctx.options.json) throw Refusal("query: --raw and --json exclude each other");
            const std::string bytes = Bytes(text);
            std::vector<char> reply(kReplyRoom + 1);
            std::size_t length = 0;
            // VQ42XX_SUCCESS_MAX_CNT comes back through Expect as a status, not as a failure, and
            // marks a reply that was cut.
            const int status = Expect("vq42xx_query", vq42xx_query(ctx.Connect().session(), bytes.c_str(), reply.data(),
                                                                   reply.size(), &length));
            // Built from the length, not up to a terminator, so zero bytes inside a reply are
            // kept.
            const std::string_view received(reply.data(), length);
            if (ctx.options.json) {
                ctx.out << "{\"reply\":" << JsonString(received)
                        << ",\"truncated\":" << (status == VQ42XX_SUCCESS_MAX_CNT ? "true" : "false") << "}\n";
            } else {
                // Raw output gets no newline, so a pipeline receives exactly the reply. The notice
                // of a cut goes to ctx.err for the same reason, while JSON carries it in its
                // "truncated" field.
                ctx.out << (raw ? std::string(received) : Escaped(received) + '\n');
                if (status == VQ42XX_SUCCESS_MAX_CNT) {
                    ctx.err << "vq42xx: the reply was longer than " << kReplyRoom << " bytes; the rest was dropped\n";
                }
            }
            return kDone;
        };
    });
}

}  // namespace

void DefinePassThrough(Commands &commands) {
    DefineWrite(commands);
    DefineQuery(commands);
}

}  // namespace vq::cli
