// Side by side on one emulated USBTMC device: our VISA layer's @usb backend
// and PyVISA with its pure-Python backend doing the same work, 200 query
// round trips (*IDN? written, its reply read) and the 32,840-byte waveform
// block written. Prints wall times and USB transfers submitted, and their
// ratios. Run it pinned to one CPU (bench/usb/run.sh): the emulation serves
// every transfer from a thread of this process, so both clients pay the same.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "emulator/emulated_bus.h"
#include "emulator/model_instrument.h"
#include "measure.h"
#include "visa/visa.h"

namespace {

using namespace vq::visa;
using vq::bench::usb::Require;
using vq::test::usb::EmulatedDevice;

// Runs one workload twice against the same emulated device, first in this process through RunOurs,
// then in a Python child steered by RunPeer over two pipes. Each run fills a Figures, and Print
// sets the two beside each other. Transfers are counted as differences of the device's single
// running total, so the runs must not overlap: RunOurs closes its resource manager before the peer
// is started. A failed Require throws to main, which prints the message and returns 1 without a
// table.
constexpr char kResource[] = "USB0::0xF4ED::0xEE3A::SN0001::0::INSTR";
constexpr char kIdn[] = "VQ Instruments,VQ4220,SIM0001,1.0\n";
constexpr int kRounds = 200;
// Size of the whole message, text header included; the peer gets this number and kRounds as
// arguments, so both sides take the amount of work from here.
constexpr std::size_t kBlockSize = 32840;
constexpr int kWarmUp = 5;

struct Step {
    double seconds = 0;
    int transfers = 0;
};

struct Figures {
    Step queries;
    Step block;
};

// The header is 75 characters, so resize appends 32,765 fill bytes to reach kBlockSize.
std::string Block() {
    std::string block = "WVDT M50,WVNM,w,TYPE,5,LENGTH,32KB,FREQ,1,AMPL,1,OFST,0,PHASE,0.0,WAVEDATA,";
    block.resize(kBlockSize, '\x5A');
    return block;
}

// Times `work` and counts the transfers it submitted.
template <typename Work>
Step Measure(EmulatedDevice &device, Work work) {
    // Read before the clock starts, and again only once the elapsed time is fixed, so the counting
    // stays out of the timing.
    const int before = device.traffic().Total();
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), device.traffic().Total() - before};
}

Figures RunOurs(EmulatedDevice &device) {
    ViSession rm = VI_NULL, session = VI_NULL;
    Require(viOpenDefaultRM(&rm) == VI_SUCCESS, "viOpenDefaultRM");
    Require(viOpen(rm, kResource, VI_EXCLUSIVE_LOCK, 0, &session) == VI_SUCCESS, "viOpen");
    viSetAttribute(session, VI_ATTR_TMO_VALUE, 1000);
    // The comparison covers the reply's final newline too, so a truncated or stale reply ends the
    // benchmark instead of being timed as a good one.
    const auto query = [&] {
        char reply[100];
        ViUInt32 received = 0;
        viWrite(session, reinterpret_cast<const unsigned char *>("*IDN?\n"), 6, nullptr);
        const ViStatus status = viRead(session, reinterpret_cast<unsigned char *>(reply), sizeof reply, &received);
        Require(status == VI_SUCCESS && std::string(reply, received) == kIdn, "our *IDN? reply");
    };
    // Opening and these first round trips happen before Measure reads the counter, so neither
    // figure includes them.
    for (int i = 0; i < kWarmUp; ++i) query();
    Figures figures;
    figures.queries = Measure(device, [&] {
        for (int i = 0; i < kRounds; ++i) query();
    });
    // Built outside the measured work, which then holds the write alone.
    const std::string block = Block();
    figures.block = Measure(device, [&] {
        const ViStatus status = viWrite(session, reinterpret_cast<const unsigned char *>(block.data()),
                                        static_cast<ViUInt32>(block.size()), nullptr);
        Require(status == VI_SUCCESS, "our block write");
    });
    viClose(rm);
    return figures;
}

// The peer runs as a child; it reports each step's wall time, measured in
// Python, and waits for a line before each step.
class Peer {
public:
    Peer() {
        int to_peer[2], from_peer[2];
        Require(pipe(to_peer) == 0 && pipe(from_peer) == 0, "pipe");
        pid_ = fork();
        Require(pid_ >= 0, "fork");
        if (pid_ == 0) {
            dup2(to_peer[0], STDIN_FILENO);
            dup2(from_peer[1], STDOUT_FILENO);
            const std::string rounds = std::to_string(kRounds), size = std::to_string(kBlockSize);
            // Replaces the child and returns only on failure; the numbers travel as decimal text,
            // "200" and "32840".
            execl("/usr/bin/python3", "python3", VQ4210_PYVISA_PEER, kResource, kIdn, rounds.c_str(), size.c_str(),
                  nullptr);
            std::perror("/usr/bin/python3");
            // Leaves without running the exit handlers or flushing the stdio buffers copied from
            // the parent by fork.
            _exit(127);
        }
        // The parent drops the child's ends; if it kept the write end of from_peer, fgets in
        // Expect would never see end of file after the child died.
        close(to_peer[0]);
        close(from_peer[1]);
        to_ = fdopen(to_peer[1], "w");
        from_ = fdopen(from_peer[0], "r");
    }

    // Closes both streams, then blocks until the child has ended and reaps it.
    ~Peer() {
        std::fclose(to_);
        std::fclose(from_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    // The next line the peer prints: its first word and the number after it.
    double Expect(const std::string &word) {
        char line[256];
        Require(std::fgets(line, sizeof line, from_) != nullptr, "the peer ended before \"" + word + "\"");
        const std::string text = line;
        // A prefix test: for the word "block", the line "block 0.25" passes and yields 0.25. A
        // line with no number after the word, yields 0.
        Require(text.rfind(word, 0) == 0, "the peer said: " + text);
        return std::atof(text.c_str() + word.size());
    }

    void Go() {
        std::fputs("go\n", to_);
        // A stream on a pipe is fully buffered; without the flush the line would stay here while
        // both processes waited for each other.
        std::fflush(to_);
    }

private:
    pid_t pid_;
    FILE *to_;
    FILE *from_;
};

Figures RunPeer(EmulatedDevice &device) {
    Peer peer;
    peer.Expect("ready");
    Figures figures;
    // The order must match the peer's own: queries, then block. The counter is read while the peer
    // still waits for its line, and again after its report.
    for (Step *step : {&figures.queries, &figures.block}) {
        const int before = device.traffic().Total();
        peer.Go();
        step->seconds = peer.Expect(step == &figures.queries ? "queries" : "block");
        step->transfers = device.traffic().Total() - before;
    }
    // Releases the peer only after the last count has been taken.
    peer.Go();
    return figures;
}

// The last column is peer over ours: 20 against 50 prints 2.50x, so above 1 means ours needed
// less.
void PrintRow(const std::string &what, double ours, double peer, int decimals) {
    std::printf("  %-34s %12.*f %12.*f %10.2fx\n", what.c_str(), decimals, ours, decimals, peer, peer / ours);
}

void Print(const Figures &ours, const Figures &peer) {
    std::printf("%-36s %12s %12s %11s\n", "", "@usb", "PyVISA-py", "peer/ours");
    std::printf("%d query round trips (*IDN?)\n", kRounds);
    PrintRow("wall time [ms]", ours.queries.seconds * 1e3, peer.queries.seconds * 1e3, 1);
    PrintRow("wall time per round trip [us]", ours.queries.seconds * 1e6 / kRounds,
             peer.queries.seconds * 1e6 / kRounds, 1);
    PrintRow("USB transfers submitted", ours.queries.transfers, peer.queries.transfers, 0);
    PrintRow("USB transfers per round trip", ours.queries.transfers / double(kRounds),
             peer.queries.transfers / double(kRounds), 2);
    std::printf("%zu-byte waveform block written\n", kBlockSize);
    PrintRow("wall time [ms]", ours.block.seconds * 1e3, peer.block.seconds * 1e3, 2);
    PrintRow("USB transfers submitted", ours.block.transfers, peer.block.transfers, 0);
}

}  // namespace

int main(int, char **argv) {
    vq::test::usb::RunUnderUmockdev(argv);
    setenv("VQ4210_VISA", "@usb", 1);
    try {
        vq::test::usb::EmulatedBus bus;
        vq::test::usb::ModelInstrument instrument(vq::sim::Model::VQ4220);
        EmulatedDevice &device = bus.Add({}, instrument);
        const Figures ours = RunOurs(device);
        const Figures peer = RunPeer(device);
        Print(ours, peer);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_usb_vs_pyvisa: %s\n", error.what());
        return 1;
    }
    return 0;
}
