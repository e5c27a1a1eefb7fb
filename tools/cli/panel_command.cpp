// vq42xx panel: serves the front panel in the browser until interrupted.
#include <pthread.h>
#include <signal.h>

#include <thread>

#include "cli/commands.h"
#include "panel/server.h"

namespace vq::cli {

namespace {

constexpr Limit kPort = {"the port", "", 0, 65535};

// Serves until SIGINT or SIGTERM: the signals are blocked in every thread of
// the server and taken by one thread, which stops it, so that the session is
// closed as the program ends.
void ServeUntilSignalled(panel::PanelServer &server) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &signals, &before);
    std::thread waiter([&server, &signals] {
        int taken = 0;
        sigwait(&signals, &taken);
        server.Stop();
    });
    server.Serve();
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void DescribeConnection(Context &ctx, const panel::Connection::State &state) {
    if (state.connected) {
        ctx.out << "vq42xx panel: " << state.identity->model << " " << state.identity->serial << " at "
                << state.identity->resource << '\n';
    } else {
        ctx.err << "vq42xx: " << state.reason << "; the panel shows it disconnected until it connects\n";
    }
}

}  // namespace

void DefinePanel(Commands &commands) {
    commands.Define(commands.app(), "panel", "Serve a front panel in the browser on one connection", [&](CLI::App *c) {
        Args &args = commands.args();
        const Arg &resource =
            args.Add(c, "--resource", "Resource name of the instrument (default: as the program's)", "");
        const Arg &port = args.Add(c, "--port", "TCP port, 0 for any free one", "4210");
        const Arg &listen = args.Add(c, "--listen", "Address to listen on (0.0.0.0 or :: for every one)", "127.0.0.1");
        return [&](Context &ctx) {
            panel::PanelOptions options;
            options.target = {ctx.options.visa, resource.given() ? resource.text : ctx.options.resource,
                              ctx.options.record};
            options.port = Integer(port, kPort);
            options.listen = listen.text;
            panel::PanelServer server(options);
            DescribeConnection(ctx, server.connection().state());
            ctx.out << "vq42xx panel: open " << server.Address() << "\n(Ctrl-C ends it)" << std::endl;
            ServeUntilSignalled(server);
            return kDone;
        };
    });
}

}  // namespace vq::cli
