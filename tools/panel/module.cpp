// The entry point of the panel's module (module.h): serves until signalled.
#include "module.h"

#include <pthread.h>
#include <signal.h>

#include <thread>

#include "server.h"

namespace vq::panel {
namespace {

// Serves until SIGINT or SIGTERM: the signals are blocked in every thread of
// the server and taken by one thread, which stops it, so that the session is
// closed as the program ends.
void ServeUntilSignalled(PanelServer &server) {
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

void DescribeConnection(const Connection::State &state, std::ostream &out, std::ostream &err) {
    if (state.connected) {
        out << "vq42xx panel: " << state.identity->model << " " << state.identity->serial << " at "
            << state.identity->resource << '\n';
    } else {
        err << "vq42xx: " << state.reason << "; the panel shows it disconnected until it connects\n";
    }
}

void ServePanel(const ServeRequest &request, std::ostream &out, std::ostream &err) {
    PanelOptions options;
    options.target = request.target;
    options.port = request.port;
    options.listen = request.listen;
    PanelServer server(options);
    DescribeConnection(server.connection().state(), out, err);
    out << "vq42xx panel: open " << server.Address() << "\n(Ctrl-C ends it)" << std::endl;
    ServeUntilSignalled(server);
}

}  // namespace
}  // namespace vq::panel

extern "C" __attribute__((visibility("default"))) void vq42xx_panel_serve(const vq::panel::ServeRequest &request,
                                                                          std::ostream &out, std::ostream &err) {
    vq::panel::ServePanel(request, out, err);
}
