// Opening many instruments against opening one: the session API opens each
// of N simulated instruments (listed by one backend setting) by its resource
// name, without the open's pauses, and closes them all; the time per open at
// N = 100 is printed beside that at N = 1, measured in interleaved rounds.
// Listing them (vq42xx_find) is timed per instrument. Medians with ranges.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/timing.h"
#include "rounds.h"
#include "vq42xx.h"

namespace {

using Clock = std::chrono::steady_clock;
using vq::bench::Shown;
using vq::bench::Summarise;

constexpr int kMany = 100;
constexpr int kRounds = 15;

std::string BackendListing(int instruments) {
    std::string backend = "@sim:VQ4220";
    for (int i = 1; i < instruments; ++i) backend += ",VQ4220";
    return backend;
}

double MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Microseconds per open of every instrument of `backend`, one after another.
double OpenEach(const std::string &backend, int instruments) {
    std::vector<vq42xx_session> sessions(static_cast<std::size_t>(instruments));
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < instruments; ++i) {
        char resource[64];
        std::snprintf(resource, sizeof resource, "USB0::0xF4ED::0xEE3A::SIM%04d::0::INSTR", i + 1);
        if (vq42xx_open(resource, backend.c_str(), &sessions[static_cast<std::size_t>(i)]) != VQ42XX_SUCCESS) {
            std::fprintf(stderr, "could not open %s\n", resource);
            std::exit(1);
        }
    }
    const double elapsed = MicrosecondsSince(start);
    for (const vq42xx_session session : sessions) vq42xx_close(session);
    return elapsed / instruments;
}

// Microseconds per instrument listed.
double FindAll(const std::string &backend, int instruments) {
    static char listing[kMany * 64];
    int count = 0;
    const Clock::time_point start = Clock::now();
    if (vq42xx_find(backend.c_str(), listing, sizeof listing, &count) != VQ42XX_SUCCESS || count != instruments) {
        std::fprintf(stderr, "the find did not list %d instruments\n", instruments);
        std::exit(1);
    }
    return MicrosecondsSince(start) / instruments;
}

}  // namespace

int main() {
    vq::timing::SetDelayHandler([](double) {});
    const std::string one = BackendListing(1), many = BackendListing(kMany);
    std::vector<double> open_one, open_many, ratio, find_one, find_many;
    OpenEach(many, kMany);  // makes the instruments, which live as long as the process
    for (int round = 0; round < kRounds; ++round) {
        open_one.push_back(OpenEach(one, 1));
        open_many.push_back(OpenEach(many, kMany));
        ratio.push_back(open_many.back() / open_one.back());
        find_one.push_back(FindAll(one, 1));
        find_many.push_back(FindAll(many, kMany));
    }
    std::printf("opens of simulated instruments by name, pauses excluded, %d rounds; median (range)\n", kRounds);
    std::printf("%-34s %-24s %s\n", "", "N = 1", "N = 100");
    std::printf("%-34s %-24s %s\n", "us per open", Shown(Summarise(open_one), 2).c_str(),
                Shown(Summarise(open_many), 2).c_str());
    std::printf("%-34s %-24s %s\n", "per open, x N = 1", "1", Shown(Summarise(ratio), 2).c_str());
    std::printf("%-34s %-24s %s\n", "vq42xx_find, us per instrument", Shown(Summarise(find_one), 2).c_str(),
                Shown(Summarise(find_many), 2).c_str());
    return 0;
}
