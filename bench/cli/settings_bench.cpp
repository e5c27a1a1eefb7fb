// 100 settings through vq42xx: one `run` of 100 lines against 100 separate
// invocations, on the simulator and on an emulated USB device, and a PyVISA
// script (pure-Python backend) sending the same commands to the same
// emulated device. Every client is a process of its own, timed from its
// start to its end; each vq42xx connection pays the driver's identification
// (at least 0.3 s). Prints the wall times; run it with bench/cli/run.sh.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "emulator/emulated_bus.h"
#include "emulator/model_instrument.h"

namespace {

// Must stay even, so that the last setting goes to channel 2, which the arrival check reads; one
// label in the printed table also spells the number out.
constexpr int kSettings = 100;
constexpr char kResource[] = "USB0::0xF4ED::0xEE3A::SN0001::0::INSTR";

void Require(bool ok, const std::string &what) {
    if (!ok) throw std::runtime_error(what);
}

// Settings alternate between the channels: i = 0 gives channel 1, i = 1 channel 2, and the last, i
// = 99, channel 2 with frequency 1099.
int Channel(int i) { return 1 + i % 2; }
int Frequency(int i) { return 1000 + i; }

std::vector<std::string> SetArguments(int i) {
    return {"set", std::to_string(Channel(i)), "--wave", "sine", "--freq", std::to_string(Frequency(i))};
}

// Runs `argv` as a child and waits for it; returns its wall time.
double Time(const std::vector<std::string> &argv) {
    // The clock starts before the fork, so process creation and program loading count towards the
    // time.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    Require(pid >= 0, "fork");
    if (pid == 0) {
        std::vector<char *> args;
        for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only if execv failed. _exit ends the child without running exit handlers or
        // flushing the stdio buffers it copied from the parent, and its 127 makes the parent's
        // check below throw.
        std::perror(args[0]);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit code, so WIFEXITED is tested first; either failure
    // ends the benchmark rather than yielding a time.
    Require(WIFEXITED(status) && WEXITSTATUS(status) == 0, argv[0] + std::string(" failed"));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string WriteFile(const std::string &path, const std::string &contents) {
    // The temporary stream closes at the end of this statement, so its buffer is flushed before a
    // child opens the file.
    std::ofstream(path) << contents;
    return path;
}

// Wall times in seconds: one process for the whole script, and the sum over one process per
// setting.
struct Figures {
    double run, invocations;
};

Figures Measure(const std::string &visa, const std::string &script) {
    const std::vector<std::string> program = {VQ42XX_PROGRAM, "--visa", visa};
    std::vector<std::string> run = program;
    run.insert(run.end(), {"run", script});
    Figures figures{Time(run), 0.0};
    for (int i = 0; i < kSettings; ++i) {
        std::vector<std::string> one = program;
        const std::vector<std::string> set = SetArguments(i);
        one.insert(one.end(), set.begin(), set.end());
        // Sums the children's times alone; building the arguments above is outside the clock.
        figures.invocations += Time(one);
    }
    return figures;
}

}  // namespace

int main(int, char **argv) {
    vq::test::usb::RunUnderUmockdev(argv);
    try {
        // The same settings in two forms: for i = 0 the script line is "set 1 --wave sine --freq
        // 1000" and the PyVISA pair is "1 1000".
        std::string lines, pairs;
        for (int i = 0; i < kSettings; ++i) {
            std::string line;
            for (const std::string &word : SetArguments(i)) line += (line.empty() ? "" : " ") + word;
            lines += line + "\n";
            pairs += std::to_string(Channel(i)) + " " + std::to_string(Frequency(i)) + "\n";
        }
        const std::string directory = "/tmp";
        const std::string script = WriteFile(directory + "/vq42xx_bench_settings.txt", lines);
        const std::string settings = WriteFile(directory + "/vq42xx_bench_pairs.txt", pairs);

        vq::test::usb::EmulatedBus bus;
        vq::test::usb::ModelInstrument instrument(vq::sim::Model::VQ4220);
        bus.Add({}, instrument);
        // Looks only at the last setting, i = 99: channel 2 at 1099.
        const auto reached = [&instrument] {
            return instrument.model().channel(2).wave.frequency == Frequency(kSettings - 1);
        };

        const Figures simulator = Measure("@sim", script);
        const Figures usb = Measure("@usb", script);
        Require(reached(), "the emulated device did not receive the settings");
        // Without this, the 1099 left by the vq42xx runs could satisfy the next check even if
        // PyVISA's commands never arrived.
        instrument.model().Reset();
        const double pyvisa = Time({"/usr/bin/python3", VQ42XX_PYVISA_PEER, kResource, settings});
        Require(reached(), "the emulated device did not receive PyVISA's settings");
        Require(instrument.model().errors().empty(), "the emulated instrument refused a command");

        std::printf("%d settings (set <channel> --wave sine --freq <f>: two commands each), wall time [s]\n",
                    kSettings);
        std::printf("  %-44s %8s %8s\n", "", "@sim", "@usb");
        std::printf("  %-44s %8.2f %8.2f\n", "vq42xx run, one connection", simulator.run, usb.run);
        std::printf("  %-44s %8.2f %8.2f\n", "100 vq42xx invocations", simulator.invocations, usb.invocations);
        std::printf("  %-44s %8s %8.2f\n", "PyVISA-py script (python3 process)", "-", pyvisa);
        std::printf("  %-44s %8.1fx %7.1fx\n", "invocations / run", simulator.invocations / simulator.run,
                    usb.invocations / usb.run);
        std::printf("  %-44s %8s %7.2fx\n", "PyVISA / run", "-", pyvisa / usb.run);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_cli_settings: %s\n", error.what());
        return 1;
    }
    return 0;
}
