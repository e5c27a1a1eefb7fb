// Two emulated instruments on one bus, each through its own resource manager,
// driven from two threads at once, against one of them driven alone: the same
// number of *IDN? round trips per instrument, every reply checked. Prints the
// wall times (medians of several runs) and their ratio: 2.0 means the two
// sessions gained nothing from running at once, 1.0 that they cost no more
// than one. Run it with bench/usb/run_sessions.sh.
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "emulator/emulated_bus.h"
#include "emulator/model_instrument.h"
#include "measure.h"

namespace {

using namespace vq::visa;
using namespace vq::bench::usb;

constexpr int kQueries = 200;
constexpr int kRuns = 7;
constexpr int kWarmUp = 5;

struct Instrument {
    const char *resource;
    std::string identity;
    ViSession rm = VI_NULL;
    ViSession session = VI_NULL;
};

// Runs `queries` round trips; false at the first reply that is not the
// instrument's own.
bool Drive(const Instrument &instrument, int queries) {
    for (int i = 0; i < queries; ++i) {
        if (Query(instrument.session, "*IDN?\n") != instrument.identity) return false;
    }
    return true;
}

double Alone(const Instrument &instrument) {
    bool right = false;
    const double seconds = Seconds([&] { right = Drive(instrument, kQueries); });
    Require(right, std::string("a wrong reply from ") + instrument.resource);
    return seconds;
}

double Together(const Instrument &first, const Instrument &second) {
    bool right[2] = {};
    const double seconds = Seconds([&] {
        std::thread other([&] { right[1] = Drive(second, kQueries); });
        right[0] = Drive(first, kQueries);
        other.join();
    });
    Require(right[0] && right[1], "a wrong reply while both instruments were driven");
    return seconds;
}

int UsableCpus() {
    cpu_set_t cpus;
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
}

void Print(double alone, double together) {
    std::printf("%d *IDN? round trips per instrument, median of %d runs, %d CPU(s) usable\n", kQueries, kRuns,
                UsableCpus());
    std::printf("  %-40s %10s %18s\n", "", "wall [ms]", "per round trip [us]");
    std::printf("  %-40s %10.1f %18.1f\n", "one instrument alone", alone * 1e3, alone * 1e6 / kQueries);
    std::printf("  %-40s %10.1f %18.1f\n", "two instruments at once, two threads", together * 1e3,
                together * 1e6 / (2 * kQueries));
    std::printf("  %-40s %10.2fx\n", "ratio: at once / alone", together / alone);
}

}  // namespace

int main(int, char **argv) {
    vq::test::usb::RunUnderUmockdev(argv);
    setenv("VQ4210_VISA", "@usb", 1);
    try {
        vq::test::usb::EmulatedBus bus;
        vq::test::usb::ModelInstrument vq4220(vq::sim::Model::VQ4220), vq4210(vq::sim::Model::VQ4210);
        bus.Add({.serial = "SN0001", .tmc = {}}, vq4220);
        bus.Add({.serial = "SN0002", .tmc = {}}, vq4210);
        Instrument first{"USB0::0xF4ED::0xEE3A::SN0001::0::INSTR", "VQ Instruments,VQ4220,SIM0001,1.0\n"};
        Instrument second{"USB0::0xF4ED::0xEE3A::SN0002::0::INSTR", "VQ Instruments,VQ4210,SIM0001,1.0\n"};
        for (Instrument *instrument : {&first, &second}) {
            Require(viOpenDefaultRM(&instrument->rm) == VI_SUCCESS, "viOpenDefaultRM");
            Require(
                viOpen(instrument->rm, instrument->resource, VI_EXCLUSIVE_LOCK, 0, &instrument->session) == VI_SUCCESS,
                std::string("viOpen ") + instrument->resource);
            Require(Drive(*instrument, kWarmUp), std::string("a wrong reply from ") + instrument->resource);
        }
        std::vector<double> alone, together;
        for (int run = 0; run < kRuns; ++run) {
            alone.push_back(Alone(first));
            together.push_back(Together(first, second));
        }
        Print(Median(alone), Median(together));
        for (const Instrument &instrument : {first, second}) viClose(instrument.rm);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_usb_two_instruments: %s\n", error.what());
        return 1;
    }
    return 0;
}
