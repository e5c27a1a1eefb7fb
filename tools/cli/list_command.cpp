// list: every instrument the backend sees, each opened in turn for its
// identity but the one the program holds open.
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "front/escapes.h"
#include "front/json_schema.h"

namespace vq::cli {

namespace {

// One instrument of the list: its identity, or why it could not be opened.
struct ListEntry {
    std::string resource;
    struct vq42xx_identity identity {};
    // Goes with `error`: either this is success and `error` is empty, or it holds the failed
    // open's status and `error` its reason, with `identity` left zeroed.
    int status = VQ42XX_SUCCESS;
    std::optional<std::string> error;
};

// The identity of `resource`: the one `ctx` holds open (a run's or a shell's)
// as it knows it, any other opened for it.
ListEntry Identify(const Context &ctx, const std::string &resource) {
    ListEntry listed;
    listed.resource = resource;
    // Matches on the exact resource name. The held instrument is answered from its stored
    // identity, without a second session to it.
    if (const Instrument *held = ctx.connected(); held != nullptr && resource == held->identity().resource) {
        listed.identity = held->identity();
        return listed;
    }
    const std::string &backend = ctx.options.visa;
    vq42xx_session session = 0;
    listed.status = vq42xx_open(resource.c_str(), backend.empty() ? nullptr : backend.c_str(), &session);
    if (listed.status != VQ42XX_SUCCESS) {
        listed.error = WhyNotReached({backend, resource}, listed.status);
        return listed;
    }
    vq42xx_identity(session, &listed.identity);
    // Closed before the next resource is tried, so the list holds at most one session of its own
    // at a time.
    vq42xx_close(session);
    return listed;
}

void PrintTable(std::ostream &out, const std::vector<ListEntry> &instruments) {
    // The heading "resource" and one blank make the minimum of 9; a longer name widens the column
    // to its length plus 2, so 20 characters give 22.
    std::size_t width = 9;
    for (const ListEntry &listed : instruments) width = std::max(width, listed.resource.size() + 2);
    // Pads to `size` but adds at least one blank, so a value too long for its column pushes the
    // rest along instead of touching it.
    const auto padded = [](std::string text, std::size_t size) {
        text.resize(std::max(size, text.size() + 1), ' ');
        return text;
    };
    out << padded("resource", width) << padded("model", 8) << padded("serial", 10) << padded("firmware", 10)
        << "maker\n";
    for (const ListEntry &listed : instruments) {
        const struct vq42xx_identity &id = listed.identity;
        out << padded(listed.resource, width);
        // The reason takes the place of the four identity columns, which would be empty for this
        // entry.
        if (listed.error) {
            out << "(" << *listed.error << ")\n";
        } else {
            out << padded(id.model, 8) << padded(id.serial, 10) << padded(id.firmware, 10) << id.maker << '\n';
        }
    }
}

}  // namespace

void DefineList(Commands &commands) {
    commands.Define(commands.app(), "list", "List every instrument the backend sees, with its identity",
                    [](CLI::App *) {
                        return [](Context &ctx) {
                            std::vector<ListEntry> instruments;
                            // The whole list is gathered before anything is printed, so a Failure
                            // from FindInstruments leaves no partial table or JSON array on the
                            // output.
                            for (const std::string &resource : FindInstruments(ctx.options.visa)) {
                                instruments.push_back(Identify(ctx, resource));
                            }
                            if (ctx.options.json) {
                                ctx.out << '[';
                                for (std::size_t i = 0; i < instruments.size(); ++i) {
                                    const ListEntry &listed = instruments[i];
                                    // A failed entry passes null for its identity, so that the
                                    // zeroed one is not shown as if it had been read.
                                    ctx.out << (i > 0 ? "," : "")
                                            << ListEntryJson(listed.resource, listed.error ? nullptr : &listed.identity,
                                                             listed.status, listed.error);
                                }
                                ctx.out << "]\n";
                            } else if (instruments.empty()) {
                                // An empty list is an answer and not a failure: the text goes to
                                // the normal output, and with --json the array is just "[]".
                                ctx.out << WhyNotReached({ctx.options.visa, ""}, VQ42XX_ERROR_RSRC_NFOUND) << '\n';
                            } else {
                                PrintTable(ctx.out, instruments);
                            }
                            // Returned even when some instruments could not be opened; their
                            // entries carry the reason.
                            return kDone;
                        };
                    });
}

}  // namespace vq::cli
