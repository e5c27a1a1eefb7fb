// The panel's answer time on loopback: clients that each send a run of
// GET /api/status, on one kept-alive connection or on a new connection per
// request, at 1, 8 and 64 clients at once, against the panel on the
// simulated instrument. Prints p50 and p99 of the answer time and the
// requests answered per second; run it with bench/panel/run.sh.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "panel/server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double p50_ms;
    double p99_ms;
    double per_second;
};

double Percentile(std::vector<double> &sorted, double fraction) {
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

// One client's answer times, milliseconds; a failed request ends the run.
std::vector<double> RunClient(int port, int requests, bool keep_alive) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(requests));
    httplib::Client kept("127.0.0.1", port);
    kept.set_keep_alive(true);
    for (int i = 0; i < requests; ++i) {
        const Clock::time_point start = Clock::now();
        httplib::Client fresh("127.0.0.1", port);
        const httplib::Result result = (keep_alive ? kept : fresh).Get("/api/status");
        if (!result || result->status != 200) {
            std::fprintf(stderr, "request failed: %s\n",
                         result ? std::to_string(result->status).c_str() : httplib::to_string(result.error()).c_str());
            std::exit(1);
        }
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return times;
}

Figures Measure(int port, int clients, int requests, bool keep_alive) {
    std::vector<std::vector<double>> each(static_cast<std::size_t>(clients));
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] { each[static_cast<std::size_t>(c)] = RunClient(port, requests, keep_alive); });
    }
    for (std::thread &thread : threads) thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto &times : each) all.insert(all.end(), times.begin(), times.end());
    std::sort(all.begin(), all.end());
    return {Percentile(all, 0.50), Percentile(all, 0.99), static_cast<double>(all.size()) / seconds};
}

}  // namespace

int main(int argc, char **argv) {
    const int requests = argc > 1 ? std::atoi(argv[1]) : 200;
    vq::panel::PanelServer server(vq::panel::PanelOptions{{"@sim", ""}, "127.0.0.1", 0});
    std::thread serving([&] { server.Serve(); });
    std::printf("%-11s %8s %10s %10s %12s\n", "connection", "clients", "p50 ms", "p99 ms", "requests/s");
    for (const bool keep_alive : {true, false}) {
        for (const int clients : {1, 8, 64}) {
            const Figures figures = Measure(server.port(), clients, requests, keep_alive);
            std::printf("%-11s %8d %10.3f %10.3f %12.0f\n", keep_alive ? "kept alive" : "new each", clients,
                        figures.p50_ms, figures.p99_ms, figures.per_second);
        }
    }
    server.Stop();
    serving.join();
    return 0;
}
