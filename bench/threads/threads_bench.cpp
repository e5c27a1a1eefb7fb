// Threads on sessions of their own: N threads, each setting the frequency of
// a simulated instrument of its own through the session API, against one
// thread alone, in the same run. Prints the throughput (calls per second of
// all threads together) and the CPU time per call, each as a median over
// interleaved rounds with its range, beside one thread's. Pin it to the CPUs
// it is to use (run.sh: four).
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/timing.h"
#include "rounds.h"
#include "vq42xx.h"

namespace {

using vq::bench::Shown;
using vq::bench::Summarise;

constexpr int kMostThreads = 16;
constexpr int kThreadCounts[] = {1, 4, kMostThreads};
constexpr int kRounds = 7;
constexpr auto kRoundTime = std::chrono::milliseconds(300);

// The CPUs the process may run on (taskset's).
int UsableCpus() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    return sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One session per simulated instrument, on one backend that lists them all;
// opened without the open's pauses.
std::vector<vq42xx_session> OpenSessions(int count) {
    std::string backend = "@sim:VQ4220";
    for (int i = 1; i < count; ++i) backend += ",VQ4220";
    vq::timing::SetDelayHandler([](double) {});
    std::vector<vq42xx_session> sessions;
    for (int i = 1; i <= count; ++i) {
        char resource[64];
        std::snprintf(resource, sizeof resource, "USB0::0xF4ED::0xEE3A::SIM%04d::0::INSTR", i);
        vq42xx_session session = 0;
        if (vq42xx_open(resource, backend.c_str(), &session) != VQ42XX_SUCCESS) {
            std::fprintf(stderr, "could not open %s\n", resource);
            std::exit(1);
        }
        sessions.push_back(session);
    }
    return sessions;
}

struct Worker {
    long calls = 0;
    double cpu_seconds = 0;
    std::chrono::steady_clock::time_point start, end;
};

struct Round {
    double calls_per_second;
    double cpu_ns_per_call;
    double busy;  // the threads' CPU time over the wall time of the CPUs they could use
};

// Every thread calls until told to stop; the wall time runs from the first
// thread's start to the last one's end.
Round RunRound(const std::vector<vq42xx_session> &sessions, int threads) {
    std::atomic<bool> go{false}, stop{false};
    std::vector<Worker> workers(static_cast<std::size_t>(threads));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            Worker &worker = workers[static_cast<std::size_t>(t)];
            const vq42xx_session session = sessions[static_cast<std::size_t>(t)];
            go.wait(false);
            worker.start = std::chrono::steady_clock::now();
            const double cpu_start = ThreadCpuSeconds();
            while (!stop.load(std::memory_order_relaxed)) {
                if (vq42xx_MainFreq(session, 0, 1000.0) != VQ42XX_SUCCESS) std::abort();
                ++worker.calls;
            }
            worker.cpu_seconds = ThreadCpuSeconds() - cpu_start;
            worker.end = std::chrono::steady_clock::now();
        });
    }
    go = true;
    go.notify_all();
    std::this_thread::sleep_for(kRoundTime);
    stop = true;
    for (std::thread &thread : running) thread.join();

    long calls = 0;
    double cpu = 0;
    auto first = workers.front().start, last = workers.front().end;
    for (const Worker &worker : workers) {
        calls += worker.calls;
        cpu += worker.cpu_seconds;
        first = std::min(first, worker.start);
        last = std::max(last, worker.end);
    }
    const double wall = std::chrono::duration<double>(last - first).count();
    const double usable_cpus = std::min(threads, UsableCpus());
    return {static_cast<double>(calls) / wall, cpu * 1e9 / static_cast<double>(calls), cpu / (wall * usable_cpus)};
}

}  // namespace

int main() {
    const std::vector<vq42xx_session> sessions = OpenSessions(kMostThreads);
    std::vector<double> throughput[std::size(kThreadCounts)], cpu[std::size(kThreadCounts)];
    std::vector<double> speedup[std::size(kThreadCounts)], cpu_ratio[std::size(kThreadCounts)];
    std::vector<double> busy[std::size(kThreadCounts)];
    for (int round = 0; round < kRounds; ++round) {
        Round alone{};
        for (std::size_t i = 0; i < std::size(kThreadCounts); ++i) {
            const Round measured = RunRound(sessions, kThreadCounts[i]);
            if (i == 0) alone = measured;
            throughput[i].push_back(measured.calls_per_second / 1e6);
            cpu[i].push_back(measured.cpu_ns_per_call);
            speedup[i].push_back(measured.calls_per_second / alone.calls_per_second);
            cpu_ratio[i].push_back(measured.cpu_ns_per_call / alone.cpu_ns_per_call);
            busy[i].push_back(100 * measured.busy);
        }
    }
    std::printf("vq42xx_MainFreq on sessions of their own (@sim), %d rounds of %lld ms; median (range)\n", kRounds,
                static_cast<long long>(kRoundTime.count()));
    std::printf("%-8s %-24s %-20s %-18s %-20s %s\n", "threads", "million calls/s", "x one thread", "CPU ns per call",
                "x one thread", "CPUs busy %");
    for (std::size_t i = 0; i < std::size(kThreadCounts); ++i) {
        std::printf("%-8d %-24s %-20s %-18s %-20s %s\n", kThreadCounts[i], Shown(Summarise(throughput[i]), 3).c_str(),
                    Shown(Summarise(speedup[i]), 2).c_str(), Shown(Summarise(cpu[i])).c_str(),
                    Shown(Summarise(cpu_ratio[i]), 2).c_str(), Shown(Summarise(busy[i])).c_str());
    }
    for (const vq42xx_session session : sessions) vq42xx_close(session);
    return 0;
}
