// vq42xx panel: serves the front panel in the browser until interrupted. The
// panel is a module of its own (panel/module.h), loaded only here, so that
// the program's other commands load no HTTP or TLS library.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "cli/commands.h"
#include "front/outcome.h"
#include "panel/module.h"

namespace vq::cli {

namespace {

constexpr Limit kPort = {"the port", "", 0, 65535};

// The folder of the running program, with its slash; empty when unknown.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1);
}

// The module's serving function: the module beside the program (a build
// tree's) or else the installed one. It stays loaded for the process.
panel::Serve LoadPanel() {
    std::string tried;
    for (const std::string &folder : {ProgramFolder(), std::string(VQ42XX_PANEL_MODULE_DIR "/")}) {
        const std::string path = folder + panel::kModuleName;
        if (access(path.c_str(), F_OK) != 0) continue;
        if (void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            if (void *serve = dlsym(module, panel::kServeSymbol)) return reinterpret_cast<panel::Serve>(serve);
        }
        throw front::Failure("the panel's module does not load: " + std::string(dlerror()));
    }
    throw front::Failure(std::string("the panel's module ") + panel::kModuleName + " is not installed in " +
                         VQ42XX_PANEL_MODULE_DIR);
}

}  // namespace

void DefinePanel(Commands &commands) {
    commands.Define(commands.app(), "panel", "Serve a front panel in the browser for every instrument found", [&](CLI::App *c) {
        Args &args = commands.args();
        const Arg &resource =
            args.Add(c, "--resource", "Resource name of the instrument (default: as the program's)", "");
        const Arg &port = args.Add(c, "--port", "TCP port, 0 for any free one", "4210");
        const Arg &listen = args.Add(c, "--listen", "Address to listen on (0.0.0.0 or :: for every one)", "127.0.0.1");
        return [&](Context &ctx) {
            const panel::ServeRequest request = {
                {ctx.options.visa, resource.given() ? resource.text : ctx.options.resource, ctx.options.record},
                Integer(port, kPort),
                listen.text};
            LoadPanel()(request, ctx.out, ctx.err);
            return kDone;
        };
    });
}

}  // namespace vq::cli
