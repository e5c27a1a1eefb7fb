// The program vq42xx run in process against the simulated instruments: what
// reaches them, what it prints, and how it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli/cli.h"
#include "cli/program.h"
#include "driver_test.h"
#include "front/waveform_file.h"
#include "platform/timing.h"
#include "streams.h"
#include "visa/sim_backend.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Serial numbers follow the place in the list: the VQ4220 becomes SIM0001 and the VQ4210 SIM0002,
// as the output of list shows further down. A lone "@sim:VQ4210" is SIM0001 instead, so the same
// model is a different simulated instrument there.
constexpr char kTwoInstruments[] = "@sim:VQ4220,VQ4210";
// The two resource names differ in the serial number alone, and must stay in step with the order
// of models in kTwoInstruments.
constexpr char kFirst[] = "USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR";
constexpr char kSecond[] = "USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR";

// The status tells failures apart: the tests expect 0 for success, 1 for input the program refuses
// (arguments, script lines, file contents) and 2 when an instrument, a file or the output stream
// fails.
struct Result {
    int status;
    std::string out, err;
};

// Runs the program with "--visa `visa`" in front of `args` on the streams
// given; returns its status and what it wrote to the error stream.
std::pair<int, std::string> RunOn(std::vector<std::string> args, const char *visa, std::istream &in,
                                  std::ostream &out) {
    // The option goes to the very front because it belongs to the whole program and not to a
    // subcommand. `args` was taken by value, so the caller's list stays as it was and can be run
    // again.
    args.insert(args.begin(), {"--visa", visa});
    std::ostringstream err;
    const int status = cli::Run(args, in, out, err);
    return {status, err.str()};
}

// The program with `input` as its standard input.
Result RunProgram(std::vector<std::string> args, const char *visa = "@sim", const std::string &input = "") {
    // With the default empty input a command that reads the standard input meets its end at once
    // instead of waiting on the terminal.
    std::istringstream in(input);
    std::ostringstream out;
    const auto [status, err] = RunOn(std::move(args), visa, in, out);
    return {status, out.str(), err};
}

// The program with a standard input without end.
Result RunOnEndlessInput(std::vector<std::string> args, char byte) {
    // The buffer is declared before the stream that reads through it, so it is destroyed after it.
    EndlessInput endless(byte);
    std::istream in(&endless);
    std::ostringstream out;
    const auto [status, err] = RunOn(std::move(args), "@sim", in, out);
    // The program refuses a line beyond 65536 bytes. The limit here, 1048576, is sixteen times
    // that, which leaves room for reading in blocks yet still fails if the program reads on
    // without a bound.
    EXPECT_LT(endless.served(), std::size_t{1} << 20) << "the input is read no further than the bound";
    return {status, out.str(), err};
}

// Binary mode keeps line ends and marks byte for byte. A file that cannot be opened gives an empty
// string, the same as an empty file, so a test that cares about existence has to ask for it
// separately.
std::string Contents(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The simulated instruments at power-on, pauses skipped, a directory for
// files; at the end no instrument may have refused anything it was sent.
class CliProgram : public ::testing::Test {
protected:
    // The simulated instruments live as long as the process and keep their settings between runs
    // of the program. That is what lets a test look at them after a run, and why they have to be
    // reset before the next test.
    void SetUp() override {
        timing::SetDelayHandler([](double) {});
        for (sim::Instrument *instrument : Instruments()) instrument->Reset();
        // The directory carries the test's name, so tests that run side by side in separate
        // processes do not write over each other's files.
        directory_ = std::filesystem::temp_directory_path() /
                     ("vq42xx_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(directory_);
    }

    // This runs after a failed ASSERT too, so the files and the delay handler do not leak into the
    // next test. The check on errors() gives each test of this fixture a second condition: the
    // simulator must have accepted whatever the program sent, even where the test looks at the
    // output alone.
    void TearDown() override {
        for (sim::Instrument *instrument : Instruments()) EXPECT_THAT(instrument->errors(), IsEmpty());
        std::filesystem::remove_all(directory_);
        timing::SetDelayHandler(nullptr);
    }

    // These are the instruments the backend strings of this fixture reach: "@sim" the first,
    // "@sim:VQ4210" the second, and kTwoInstruments the first and third. A test that uses a
    // further model or serial number has to add it here, or it is neither reset nor checked.
    static std::vector<sim::Instrument *> Instruments() { return {&Instrument(), &Vq4210(), &Second()}; }
    static sim::Instrument &Instrument() { return visa::SimulatedInstrument(sim::Model::VQ4220); }
    static sim::Instrument &Vq4210() { return visa::SimulatedInstrument(sim::Model::VQ4210); }
    // Same model as Vq4210() but another serial number, and so an instrument with its own state.
    static sim::Instrument &Second() { return visa::SimulatedInstrument(sim::Model::VQ4210, "SIM0002"); }

    // An empty name gives the directory itself with a separator at its end. The tests use Path("")
    // both as a target that cannot be written as a file and to count what is in the directory.
    std::string Path(const char *name) const { return (directory_ / name).string(); }

    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file before the program opens it. The contents come as a std::string so that zero bytes, as
    // in UTF-16 text, are written too.
    std::string Write(const char *name, const std::string &contents) const {
        std::ofstream(Path(name), std::ios::binary) << contents;
        return Path(name);
    }

private:
    std::filesystem::path directory_;
};

// A refusal has to come before the first setting is sent, even when other options of the same
// command are valid: "--wave ramp --freq 2k --duty 90" must not leave a 2 kHz ramp behind. Several
// limits depend on the instrument's model or present wave, so queries are allowed and changes are
// not.
TEST_F(CliProgram, RefusedArgumentsAreNamedWithTheReasonAndSendNothing) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
        // Cases that leave this out run on the VQ4220. Those about the 25 MHz limit name the
        // VQ4210, since 30M and 40M lie below the VQ4220's 50 MHz.
        const char *visa = "@sim";
    };
    // The messages quote the argument as typed, with two exceptions. Long text is cut and its size
    // given: 120 * 1024 nines and an x make 122881 bytes. Bytes that do not print are escaped, so
    // \a appears as \x07. The case for "--duty 50" on channel 2 counts on the sine the channel
    // plays at power-on.
    const Case cases[] = {
        {{"set", "3", "--freq", "1k"}, "channel 3 refused: the channel must be 1 or 2"},
        {{"set", "99999999999", "--freq", "1k"}, "channel 99999999999 refused: the channel must be 1 or 2"},
        {{"set", "1", "--freq", "30M"},
         "--freq 30M refused: the frequency must be from 1 uHz to 25 MHz, the VQ4210's maximum",
         "@sim:VQ4210"},
        {{"setup", "1", "--freq", "60M"},
         "--freq 60M refused: the frequency must be from 1 uHz to 50 MHz, the VQ4220's maximum"},
        {{"set", "1", "--freq", "1q"},
         "--freq 1q refused: not a finite number with an optional SI prefix (p n u m k M G) and unit Hz"},
        {{"set", "1", "--freq", "inf"},
         "--freq inf refused: not a finite number with an optional SI prefix (p n u m k M G) and unit Hz"},
        {{"set", "1", "--wave", "triangle"},
         "--wave triangle refused: not one of sine, square, ramp, pulse, noise, arb, dc"},
        {{"set", "2", "--duty", "50"},
         "--duty 50 refused: channel 2 plays a sine, which has no duty cycle or symmetry"},
        {{"set", "1", "--wave", "ramp", "--freq", "2k", "--duty", "90"},
         "--duty 90 refused: the symmetry must be from 20 % to 80 %"},
        {{"setup", "1", "--duty", "10", "--wave", "square"},
         "--duty 10 refused: the duty cycle must be from 20 % to 80 %"},
        {{"set", "1", "--wave", "noise", "--amp", "100u", "--output", "on"},
         "--amp 100u refused: the standard deviation of noise must be from 500 uV to 20 V"},
        {{"setup", "1", "--wave", "dc", "--freq", "1k"}, "--freq 1k refused: a dc has no frequency"},
        {{"set", "1", "--delay", "10us"}, "--delay 10us refused: channel 1 plays a sine, which has no delay"},
        {{"setup", "1", "--wave", "pulse", "--phase", "90"}, "--phase 90 refused: a pulse has no phase"},
        {{"set", "1"},
         "set: nothing to set; give at least one of --wave, --freq, --amp, --offset, --phase, --delay, --duty, "
         "--output"},
        {{"setup", "2", "--amp", "25"}, "--amp 25 refused: the amplitude must be from 4 mV to 20 V"},
        {{"show", "x"}, "channel x refused: not a whole number"},
        {{"modulation", "1", "fm", "--depth", "50"}, "--depth 50 refused: fm modulation has no such setting"},
        {{"modulation", "1", "dsbam", "--freq", "200k"},
         "--freq 200k refused: the modulating frequency must be from 2 mHz to 100 kHz"},
        {{"modulation", "1", "fm", "--deviation", "40M"},
         "--deviation 40M refused: the frequency deviation must be from 0 Hz to 25 MHz, the VQ4210's maximum",
         "@sim:VQ4210"},
        {{"modulation", "0", "off"}, "channel 0 refused: the channel must be 1 or 2"},
        {{"burst", "1", "gated", "--cycles", "3"}, "--cycles 3 refused: gated burst has no such setting"},
        {{"burst", "1", "ncycle", "--cycles", "0"}, "--cycles 0 refused: the number of cycles must be from 1 to 50000"},
        {{"burst", "1", "ncycle", "--cycles", "99999999999999999999"},
         "--cycles 99999999999999999999 refused: the number of cycles must be from 1 to 50000"},
        {{"sweep", "1", "--time", "0"}, "--time 0 refused: the sweep time must be from 1 ms to 500 s"},
        {{"sweep", "1", "--mode", "cubic"}, "--mode cubic refused: not one of linear, log"},
        {{"trigger", "2", "both"}, "mode both refused: not one of sweep, burst"},
        {{"arb", "select", "1", "60"}, "index 60 refused: the waveform index must be from 2 to 59"},
        {{"arb", "download", "0"}, "store 0 refused: the user store must be from 1 to 10"},
        {{"set", "1", "--freq", std::string(120 * 1024, '9') + "x"},
         "--freq 999999999999999999999999999999999999999999999999999999999999... (122881 bytes) refused: not a finite "
         "number with an optional SI prefix (p n u m k M G) and unit Hz"},
        {{"set", "1", "--wave", "sq\xFFu\are"},
         "--wave sq\\xFFu\\x07re refused: not one of sine, square, ramp, pulse, "
         "noise, arb, dc"},
        {{"write", "C1:OUTP ON\\q"}, "text C1:OUTP ON\\q refused: unknown escape \\q"},
        {{"set", "1", "--freq", "10mhz"}, "--freq 10mhz refused: 10MHz or 10mHz? (M is mega, m milli)"},
        {{"setup", "1", "--amp", "500 mv"}, "--amp 500 mv refused: 500 MV or 500 mV? (M is mega, m milli)"},
        {{"sweep", "1", "--time", "2MS"}, "--time 2MS refused: 2Ms or 2ms? (M is mega, m milli)"},
        {{"set", "1", "--output", "yes"}, "--output yes refused: not one of on, off, true, false, 1, 0"},
        {{"sweep", "1", "--trigger-output", "2"}, "--trigger-output 2 refused: not one of on, off, true, false, 1, 0"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> traced = c.args;
        // The trace goes to the same error stream as the message, and so shows what was sent
        // before the refusal.
        traced.insert(traced.begin(), "--trace");
        const Result result = RunProgram(traced, c.visa);
        EXPECT_EQ(result.status, 1) << c.message;
        // Only the end is compared, because trace lines may stand before the message.
        EXPECT_THAT(result.err, ::testing::EndsWith(std::string("vq42xx: ") + c.message + "\n"));
        // The last "vq42xx: " starts the message; what precedes it is the trace.
        std::istringstream trace(result.err.substr(0, result.err.rfind("vq42xx: ")));
        for (std::string line; std::getline(trace, line);) {
            // Lines with "-> " are what the program sent and those with "<- " are replies. A query
            // is known by its question mark.
            if (line.rfind("-> ", 0) == 0) {
                EXPECT_THAT(line, HasSubstr("?")) << c.message << ": only queries are sent";
            }
        }
        EXPECT_EQ(result.out, "");
        // A default Channel equals the state after Reset(). Comparing both channels of the three
        // instruments also catches a command that went to the wrong one, and since nothing is
        // reset between cases, it keeps one case from disturbing the next.
        for (sim::Instrument *instrument : Instruments()) {
            EXPECT_EQ(instrument->channel(1), sim::Channel{}) << c.message;
            EXPECT_EQ(instrument->channel(2), sim::Channel{}) << c.message;
        }
    }
}

TEST_F(CliProgram, CommandLineErrorsNameTheArgumentAndSuggest) {
    // The first pair spells out its type because the element type of the list is deduced from it;
    // the braces after it convert to that type. A message that ends in a newline also fixes where
    // the program's text ends, while the shorter ones check a part. Of the 70000 letters z the
    // first 60 are shown, followed by the size.
    for (const auto &[args, message] : {
             std::pair<std::vector<std::string>, std::string>{{"sweep"}, "vq42xx: channel is required"},
             {{"show", "1", "2"}, "vq42xx: unexpected argument: 2\n"},
             {{"frobnicate"}, "vq42xx: unexpected argument: frobnicate\n"},
             {{"stup", "1"}, "vq42xx: unexpected arguments: stup 1; did you mean setup?\n"},
             {{"arb", "uplod", "3"}, "did you mean upload?"},
             {{"set", "1", "--frq", "1k"}, "did you mean --freq?"},
             {{std::string(70000, 'z')},
              "vq42xx: unexpected argument: " + std::string(60, 'z') + "... (70000 bytes)\n"},
             {{"--keep-going", "run", "f"}, "vq42xx: unexpected argument: --keep-going; it belongs after run\n"},
             {{"--volts", "arb", "download", "1"},
              "vq42xx: unexpected argument: --volts; it belongs after arb download\n"},
         }) {
        const Result result = RunProgram(args);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.err, HasSubstr(message));
    }
}

TEST_F(CliProgram, ValuesWithPrefixesReachTheInstrumentAndReadBack) {
    // The prefixes are resolved before sending: 2.5M must arrive as 2500000 and 100m as 0.1. The
    // duty cycle is accepted because the same command makes the wave a square; on a sine it would
    // be refused.
    ASSERT_EQ(RunProgram({"setup", "2", "--wave", "square", "--freq", "2.5M", "--amp", "100m", "--offset", "-1.5",
                          "--phase", "90", "--duty", "25", "--output", "on"})
                  .status,
              0);
    const sim::BasicWave &wave = Instrument().channel(2).wave;
    EXPECT_EQ(wave.type, "SQUARE");
    EXPECT_EQ(wave.frequency, 2.5e6);
    EXPECT_EQ(wave.amplitude, 0.1);
    EXPECT_EQ(wave.offset, -1.5);
    EXPECT_EQ(wave.duty, 25);
    // Noise has no amplitude or offset, so --amp and --offset land in other fields of the wave,
    // the standard deviation and the mean.
    ASSERT_EQ(RunProgram({"set", "1", "--wave", "noise", "--amp", "250m", "--offset", "1", "--output", "on"}).status,
              0);
    EXPECT_EQ(Instrument().channel(1).wave.deviation, 0.25) << "noise takes the amplitude as its deviation";
    EXPECT_EQ(Instrument().channel(1).wave.mean, 1);
    // The pulse replaces the noise on channel 1. "1 KHz" shows that a space and a capital K are
    // accepted, as no other prefix could be meant.
    ASSERT_EQ(RunProgram({"set", "1", "--wave", "pulse", "--delay", "10us", "--freq", "1 KHz"}).status, 0);
    EXPECT_EQ(Instrument().channel(1).wave.delay, 1e-5);
    EXPECT_EQ(Instrument().channel(1).wave.frequency, 1e3);

    // JSON carries plain numbers in base units, so 2.5 MHz is 2500000 and 100 mV is 0.1, where the
    // table below scales them for reading.
    EXPECT_EQ(RunProgram({"show", "2", "--json"}).out,
              R"([{"channel":2,"function":"square","freq":2500000,"ampl":0.1,"offset":-1.5,"phase":90,"duty":25,)"
              R"("state":true}])"
              "\n");
    // Channel 1 shows what outlives a change of wave: the output is still on from the noise
    // command, while 4 V and 0 V are the power-on amplitude and offset, since the noise wrote its
    // deviation and mean instead. The column headings are shared, so a pulse shows its delay where
    // a square shows its phase.
    EXPECT_EQ(RunProgram({"show"}).out,
              "channel  wave    output  frequency    amplitude/sd  offset/mean  phase/delay  duty/sym\n"
              "1        pulse   on      1 kHz        4 V           0 V          10 us        50 %\n"
              "2        square  on      2.5 MHz      100 mV        -1.5 V       90 deg       25 %\n");
}

TEST_F(CliProgram, ModesAndTriggersReachTheInstrument) {
    ASSERT_EQ(RunProgram({"modulation", "2", "fsk", "--freq", "20", "--hop", "2.5M", "--source", "ext"}).status, 0);
    ASSERT_EQ(RunProgram({"sweep", "1", "--start", "1k", "--stop", "2k", "--time", "500m", "--mode", "log"}).status, 0);
    ASSERT_EQ(RunProgram({"burst", "1", "ncycle", "--period", "2m", "--cycles", "3", "--edge", "rise"}).status, 0);
    // The burst is set up first and then triggered once, which the simulator counts in
    // manual_triggers.
    ASSERT_EQ(RunProgram({"trigger", "1", "burst"}).status, 0);
    ASSERT_EQ(RunProgram({"arb", "select", "2", "55"}).status, 0);
    // Modulation and the waveform index went to channel 2, sweep and burst to channel 1, so a
    // command that mixed up the channels would show here.
    const sim::Channel &one = Instrument().channel(1), &two = Instrument().channel(2);
    EXPECT_EQ(two.modulation.type, "FSK");
    EXPECT_EQ(two.modulation.hop_frequency, 2.5e6);
    EXPECT_EQ(two.modulation.source, "EXT");
    EXPECT_EQ(one.sweep.time, 0.5);
    EXPECT_EQ(one.sweep.mode, "LOG");
    EXPECT_EQ(one.burst.period, 0.002);
    EXPECT_EQ(one.burst.edge, "RISE");
    EXPECT_EQ(one.burst.cycles, 3);
    EXPECT_EQ(one.burst.manual_triggers, 1);
    EXPECT_EQ(two.arb_index, 55);
}

TEST_F(CliProgram, ListAndResourceChooseAmongTwoInstruments) {
    const Result list = RunProgram({"list"}, kTwoInstruments);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "resource                                 model   serial    firmware  maker\n"
              "USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR  VQ4220  SIM0001   1.0       VQ Instruments\n"
              "USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR  VQ4210  SIM0002   1.0       VQ Instruments\n");
    // The comparison ends where the second entry begins: the first entry is checked in full,
    // including the status fields that tell in a list whether an instrument could be opened.
    EXPECT_THAT(RunProgram({"list", "--json"}, kTwoInstruments).out,
                StartsWith(R"([{"resource":"USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR","maker":"VQ Instruments",)"
                           R"("model":"VQ4220","serial":"SIM0001","firmware":"1.0","max_frequency":50000000,)"
                           R"("status":0,"status_name":"VI_SUCCESS","error":null},{"resource":)"));

    // The resource option is accepted before the subcommand, here as -r, and after it, below as
    // --resource. The first instrument must remain at power-on, which shows that the choice was
    // followed and not just the first one found.
    ASSERT_EQ(RunProgram({"-r", kSecond, "set", "1", "--freq", "2k"}, kTwoInstruments).status, 0);
    EXPECT_EQ(Second().channel(1).wave.frequency, 2e3);
    EXPECT_EQ(Instrument().channel(1), sim::Channel{});
    EXPECT_EQ(RunProgram({"set", "1", "--freq", "3k", "--resource", kFirst}, kTwoInstruments).status, 0);
    EXPECT_EQ(Instrument().channel(1).wave.frequency, 3e3);

    const Result absent = RunProgram({"-r", "USB0::0xF4ED::0xEE3A::SIM0009::0::INSTR", "show"}, kTwoInstruments);
    EXPECT_EQ(absent.status, 2);
    EXPECT_EQ(absent.err,
              "vq42xx: no instrument USB0::0xF4ED::0xEE3A::SIM0009::0::INSTR through the backend "
              "@sim:VQ4220,VQ4210\n");

    // A session opened through the C interface in this same process holds the lock, standing in
    // for another program that uses the instrument.
    vq42xx_session held = 0;
    ASSERT_EQ(vq42xx_open(kSecond, kTwoInstruments, &held), VQ42XX_SUCCESS);
    const Result locked = RunProgram({"--resource", kSecond, "identify"}, kTwoInstruments);
    EXPECT_EQ(locked.status, 2);
    EXPECT_EQ(locked.err,
              "vq42xx: USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR is in use, locked by another program or "
              "session (VI_ERROR_RSRC_LOCKED (0xBFFF000F))\n");
    // One locked instrument does not make the list fail: its row stays and gives the reason in
    // place of model and serial number.
    EXPECT_THAT(RunProgram({"list"}, kTwoInstruments).out,
                HasSubstr("USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR  (USB0::0xF4ED::0xEE3A::SIM0002::0::INSTR is in "
                          "use"));
    // The simulated instrument outlives this test, so a session left open would keep it locked for
    // later tests in the process that use the same two instruments.
    vq42xx_close(held);
}

TEST_F(CliProgram, ErrorsSayWhyNoInstrumentWasReached) {
    struct Case {
        std::vector<std::string> args;
        const char *visa;
        std::string message;
    };
    // The cases fail at successive stages: a backend name that is not known, a resource that the
    // backend does not have, a library that does not load, and one that loads but lacks a VISA
    // function. The C math library serves for the last, as it is present yet is no VISA library.
    // The loader's wording differs on Windows, hence the condition.
    const Case cases[] = {
        {{"identify"},
         "@sim:VQ4230",
         "\"@sim:VQ4230\" names no built-in backend of this build, or options it does "
         "not take"},
        {{"-r", "nonsense", "identify"}, "@sim", "no instrument nonsense through the backend @sim"},
#if !defined(_WIN32)
        {{"identify"},
         "/nonexistent/libvisa.so",
         "cannot load the VISA library /nonexistent/libvisa.so: /nonexistent/libvisa.so: cannot open shared object "
         "file: No such file or directory"},
        {{"list"}, "libm.so.6", "cannot load the VISA library libm.so.6: libm.so.6 has no operation viOpenDefaultRM"},
#endif
    };
    for (const Case &c : cases) {
        const Result result = RunProgram(c.args, c.visa);
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_THAT(result.err, HasSubstr(c.message));
    }
    // With --json the error is an object on the error stream. The status is the VISA code as a
    // signed 32-bit number: 0xBFFF009E reads as -1073807202.
    const Result json = RunProgram({"--json", "identify"}, "@sim:VQ4230");
    EXPECT_EQ(json.err, R"({"error":"\"@sim:VQ4230\" names no built-in backend of this build, or options it does not )"
                        R"(take","status":-1073807202,"status_name":"VI_ERROR_LIBRARY_NFOUND"})"
                        "\n");
    // A refused argument never reached VISA, so both status fields are null and not zero, which
    // would read as success.
    EXPECT_EQ(RunProgram({"--json", "set", "1", "--freq", "x"}).err,
              R"({"error":"--freq x refused: not a finite number with an optional SI prefix (p n u m k M G) and unit )"
              R"(Hz","status":null,"status_name":null})"
              "\n");
}

TEST_F(CliProgram, TakesTheUnitsTheHelpNamesAndTheSwitchWords) {
    struct Case {
        const char *option, *text;
        // A pointer to member names the field that the option should change, so one loop can check
        // frequency, amplitude, offset, phase and duty cycle.
        double sim::BasicWave::*field;
        double value;
    };
    // The case of the prefix decides: 10mHz is 0.01 Hz and 10MHz is 1e7 Hz. "10Mhz" is accepted
    // despite its small h because the capital M settles it, whereas "10mhz" is refused as
    // ambiguous in the test of refused arguments.
    const Case cases[] = {
        {"--amp", "2Vpp", &sim::BasicWave::amplitude, 2},      {"--amp", "2 Vpp", &sim::BasicWave::amplitude, 2},
        {"--amp", "1.5V", &sim::BasicWave::amplitude, 1.5},    {"--offset", "500mV", &sim::BasicWave::offset, 0.5},
        {"--phase", "90deg", &sim::BasicWave::phase, 90},      {"--duty", "30%", &sim::BasicWave::duty, 30},
        {"--freq", "10mHz", &sim::BasicWave::frequency, 0.01}, {"--freq", "10MHz", &sim::BasicWave::frequency, 1e7},
        {"--freq", "10Mhz", &sim::BasicWave::frequency, 1e7},  {"--freq", "10m", &sim::BasicWave::frequency, 0.01},
    };
    for (const Case &c : cases) {
        // The wave is a square because that shape has all the settings tried here; a sine would
        // refuse the duty cycle.
        const Result result = RunProgram({"setup", "1", "--wave", "square", c.option, c.text});
        ASSERT_EQ(result.status, 0) << c.text << ": " << result.err;
        EXPECT_EQ(Instrument().channel(1).wave.*c.field, c.value) << c.text;
    }
    // The words alternate between on and off, starting from an output that is off at power-on.
    // Each command therefore has to change the state, and a word that was accepted but ignored
    // would be noticed.
    for (const auto &[word, output] :
         {std::pair{"on", "ON"}, {"false", "OFF"}, {"TRUE", "ON"}, {"0", "OFF"}, {"1", "ON"}, {"off", "OFF"}}) {
        ASSERT_EQ(RunProgram({"set", "2", "--output", word}).status, 0) << word;
        EXPECT_EQ(Instrument().channel(2).output, output) << word;
    }
    ASSERT_EQ(RunProgram({"setup", "2", "--output", "true"}).status, 0);
    EXPECT_EQ(Instrument().channel(2).output, "ON");
}

TEST_F(CliProgram, RunKeepsOneConnectionAndReadsBackAtTheEnd) {
    // The script covers a comment line, an empty line and a comment after a command. "set 2 --duty
    // 30" is valid only because the line before made channel 2 a ramp, so each line must be judged
    // by the state its predecessors left.
    const std::string script = Write("settings.txt",
                                     "# channel 1, then channel 2\n"
                                     "setup 1 --wave square --freq 1.5k --duty 25 --output on\n"
                                     "\n"
                                     "set 2 --wave ramp --freq 20k   # a comment\n"
                                     "set 2 --duty 30\n"
                                     "show --json\n");
    const Result result = RunProgram({"run", script});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              R"([{"channel":1,"function":"square","freq":1500,"ampl":4,"offset":0,"phase":0,"duty":25,"state":true},)"
              R"({"channel":2,"function":"ramp","freq":20000,"ampl":4,"offset":0,"phase":0,"duty":30,"state":false}])"
              "\n");
    // The --duty of a ramp is stored as its symmetry, a field apart from the duty cycle of a
    // square.
    EXPECT_EQ(Instrument().channel(2).wave.symmetry, 30);

    // The file name "-" takes the commands from the standard input. Both frequencies must appear
    // in the trace, so neither line is skipped or merged with the other.
    const Result traced = RunProgram({"--trace", "run", "-"}, "@sim", "set 1 --freq 2k\nset 1 --freq 3k\n");
    EXPECT_THAT(traced.err, HasSubstr("-> \"C1:BSWV FRQ,2000.000000\\r\"\n"));
    EXPECT_THAT(traced.err, HasSubstr("-> \"C1:BSWV FRQ,3000.000000\\r\"\n"));
    EXPECT_THAT(traced.err, ::testing::Not(HasSubstr("IDN"))) << "one connection: no identification between the lines";
}

TEST_F(CliProgram, ARefusedLineReportsItsNumberAndStopsUnlessKeepGoing) {
    const std::string lines = "set 1 --freq 2k\nset 1 --freq 99M\nset 1 --amp 1\nnonsense\n";
    const Result stopped = RunProgram({"run", "-"}, "@sim", lines);
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.err,
              "vq42xx: line 2: --freq 99M refused: the frequency must be from 1 uHz to 50 MHz, the VQ4220's maximum\n");
    EXPECT_EQ(Instrument().channel(1).wave.amplitude, 4) << "line 3 did not run";

    // The status stays 1 although valid lines ran after the refused one, so a script's caller
    // still learns that something went wrong.
    const Result kept = RunProgram({"run", "--keep-going", "-"}, "@sim", lines);
    EXPECT_EQ(kept.status, 1);
    EXPECT_THAT(kept.err, HasSubstr("line 2: --freq 99M refused"));
    EXPECT_THAT(kept.err, HasSubstr("vq42xx: line 4: unexpected argument: nonsense"));
    EXPECT_EQ(Instrument().channel(1).wave.amplitude, 1) << "line 3 ran";

    // The standard input cannot supply both the commands and the samples: the upload would swallow
    // the lines that follow it.
    EXPECT_EQ(RunProgram({"run", "-"}, "@sim", "arb upload 1 -\n").err,
              "vq42xx: line 1: file - refused: the standard input holds the commands\n");
    // The path is that of an existing file with a suffix added, so the directory exists and the
    // file does not. A script that cannot be read gives 2, unlike a refused line, which gives 1.
    const Result missing = RunProgram({"run", Write("x", "") + ".none"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, HasSubstr("cannot read"));
}

TEST_F(CliProgram, ShellHelpsListsAndKnowsItsOwnInstrument) {
    // The input ends without "exit", so the end of the input has to finish the shell as well.
    const Result result =
        RunProgram({"shell"}, kTwoInstruments, "help\nhelp set\nhelp arb upload\nidentify\nlist\nhelp stup\n");
    EXPECT_EQ(result.status, 1) << "the status of the last line run";
    EXPECT_THAT(result.out, HasSubstr("help [SUBCOMMAND]"));
    EXPECT_THAT(result.out, HasSubstr("vq42xx set [OPTIONS] channel"));
    EXPECT_THAT(result.out, HasSubstr("--wave TEXT"));
    EXPECT_THAT(result.out, HasSubstr("--volts"));
    // The shell's own session holds this instrument, and opening it a second time would report it
    // as locked. The list must therefore take its identity from the session already open.
    EXPECT_THAT(result.out, HasSubstr(std::string(kFirst) + "  VQ4220  SIM0001"))
        << "the instrument the shell holds is listed with its identity";
    EXPECT_THAT(result.out, HasSubstr(std::string(kSecond) + "  VQ4210  SIM0002"));
    // The whole error stream is compared, so the five lines before "help stup" must not have
    // complained.
    EXPECT_EQ(result.err, "vq42xx: help: no subcommand stup; did you mean setup?\n");
}

TEST_F(CliProgram, ShellCompletesAsTheBashCompletionDoes) {
    struct Case {
        const char *line;
        std::vector<std::string> candidates;
    };
    // An empty line offers the commands of the shell, among them exit and quit. "se" gives two
    // candidates here but three on the command line, where selftest is offered too. Options for
    // the whole program, such as --visa, are not completed within a shell.
    const Case cases[] = {
        {"se", {"set", "setup"}},
        {"",
         {"identify", "show", "set", "setup", "modulation", "sweep", "burst", "trigger", "arb", "write", "query",
          "list", "help", "exit", "quit"}},
        {"help a", {"arb"}},
        {"help arb u", {"upload"}},
        {"set 1 --w", {"--wave"}},
        {"set 1 --wave s", {"sine", "square"}},
        {"  modulation 1 f", {"fm", "fsk"}},
        {"arb upload 3 ", {}},
        {"--vi", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(cli::ShellCandidates(c.line), c.candidates) << c.line;
}

TEST_F(CliProgram, ShellReadsLinesUntilExit) {
    // The status 1 comes from "set 1 --freq 1q": exit ends the shell without replacing the status
    // of the command before it. The frequency must still be 2 kHz, which rules out both the
    // refused line and the one after exit.
    const Result result =
        RunProgram({"shell"}, "@sim", "set 1 --freq 2k\nhelp\nshow 1 --json\nset 1 --freq 1q\nexit\nset 1 --freq 5k\n");
    EXPECT_EQ(result.status, 1) << "the status of the last line run";
    EXPECT_THAT(result.out, HasSubstr("Subcommands:"));
    EXPECT_THAT(result.out, HasSubstr(R"([{"channel":1,"function":"sine","freq":2000,)"));
    EXPECT_THAT(result.err, HasSubstr("vq42xx: --freq 1q refused"));
    EXPECT_EQ(Instrument().channel(1).wave.frequency, 2e3) << "nothing after exit";
}

TEST_F(CliProgram, WriteAndQueryPassCommandsThrough) {
    // In the C++ source "\\r" is a backslash and an r, as a user would type them in a shell. The
    // program turns the pair into a carriage return before sending.
    EXPECT_EQ(RunProgram({"write", "C2:OUTP ON\\r"}).status, 0);
    EXPECT_EQ(Instrument().channel(2).output, "ON");
    const Result query = RunProgram({"query", "*IDN?\\n"});
    EXPECT_EQ(query.status, 0);
    // The reply's own newline is printed as the two characters \n, followed by a real newline that
    // ends the output line. With --raw below there is one newline, the reply's own.
    EXPECT_EQ(query.out, "VQ Instruments,VQ4220,SIM0001,1.0\\n\n");
    const Result raw = RunProgram({"query", "--raw", "*IDN?\\n"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.out, "VQ Instruments,VQ4220,SIM0001,1.0\n") << "the reply's bytes as they came";
    EXPECT_EQ(RunProgram({"query", "--raw", "*IDN?\\n", "--json"}).err,
              R"({"error":"query: --raw and --json exclude each other","status":null,"status_name":null})"
              "\n");
    EXPECT_EQ(RunProgram({"query", "C2:OUTP?\\r", "--json"}).out,
              R"({"reply":"C2:OUTP ON,LOAD,HZ,PLRT,NOR\n","truncated":false})"
              "\n");
    const Result silent = RunProgram({"query", "C1:OUTP OFF\\r"});
    EXPECT_EQ(silent.status, 2) << "a command without a reply times out";
    EXPECT_THAT(silent.err, HasSubstr("VI_ERROR_TMO"));
}

TEST_F(CliProgram, UploadTakesTheFormatsUsersHave) {
    std::string bare;
    // 16384 is the number of points in a store, so this file is taken as it is, without
    // resampling. The codes repeat every hundred points, which puts 83 at the last point, 16383.
    for (int i = 0; i < 16384; ++i) bare += std::to_string(i % 100) + "\n";
    const std::string codes = "value\n" + bare;
    struct Case {
        const char *what;
        std::vector<std::string> options;
        std::string contents;
        bool from_standard_input;
        // Signed codes at chosen points, before they are reduced to the stored form in the loop
        // below.
        std::vector<std::pair<int, int>> expected;  // point and code
        const char *printed;
    };
    // With --amp 2 and --offset 1 the store spans 0 V to 2 V, so those two voltages become -8191
    // and 8191. In the time-value case the file lasts 2 s: point 4096 is a quarter of the way, at
    // about 0.5 s, where the value reaches 1000, and point 2048 at about 0.25 s lies halfway up at
    // 500.
    const Case cases[] = {
        {"16384 codes with a header",
         {},
         codes,
         false,
         {{0, 0}, {99, 99}, {16383, 83}},
         "skipped the header line \"value\"\nstore 1 \"up\": 16384 points\n"},
        {"16384 codes after a UTF-8 mark, as some editors save them",
         {},
         "\xEF\xBB\xBF" + bare,
         false,
         {{0, 0}, {1, 1}, {99, 99}, {16383, 83}},
         "store 1 \"up\": 16384 points\n"},
        {"volts, resampled",
         {"--volts", "--amp", "2", "--offset", "1"},
         "0\n2\n",
         false,
         {{0, -8191}, {16383, 8191}},
         "resampled 2 points to 16384 by linear interpolation\nstore 1 \"up\": 16384 points\n"},
        {"time-value, resampled",
         {},
         "time,value\n0,0\n0.5,1000\n2,1000\n",
         false,
         {{0, 0}, {4096, 1000}, {2048, 500}, {16383, 1000}},
         "skipped the header line \"time,value\"\nresampled 3 points to 16384 by linear interpolation\n"
         "store 1 \"up\": 16384 points\n"},
        {"standard input",
         {},
         "-5\n5\n",
         true,
         {{0, -5}, {16383, 5}},
         "resampled 2 points to 16384 by linear interpolation\nstore 1 \"stdin\": 16384 points\n"},
    };
    for (const Case &c : cases) {
        // The file is called up.csv in each case that uses one, and the store takes its name "up"
        // from it; data from the standard input is named "stdin".
        std::vector<std::string> args = {"arb", "upload", "1",
                                         c.from_standard_input ? "-" : Write("up.csv", c.contents)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result result = RunProgram(args, "@sim", c.from_standard_input ? c.contents : "");
        ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
        EXPECT_EQ(result.out, c.printed) << c.what;
        // User store 1 sits at waveform index 50 and, in the download test, store 7 at 56: the
        // index is the store number plus 49.
        const sim::Store &store = Instrument().store(50);
        for (const auto &[point, code] : c.expected) {
            // The simulator holds samples as 14-bit two's complement. The mask brings the expected
            // code into that form: -5 becomes 16379 and -8191 becomes 8193, while codes from 0 to
            // 8191 stay as they are.
            EXPECT_EQ(store.samples[static_cast<std::size_t>(point)], code & 0x3FFF) << c.what << " point " << point;
        }
    }
    // The last case gave no --amp, so the store has an amplitude of 4 and not the 2 left by the
    // volts case.
    EXPECT_EQ(Instrument().store(50).amplitude, 4);
}

TEST_F(CliProgram, RefusedUploadsNameTheFileAndLineAndStoreNothing) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string out_of_range = Write("range.csv", "point,value\n0,1\n1,99999\n");
    const std::string volts = Write("volts.csv", "0\n1.5\n2.5\n");
    const std::string comma = Write("a,b.csv", "0\n1\n");
    // The size is given because the text contains zero bytes, at which a plain C string would end:
    // two bytes of mark and four characters of two bytes make 10. The literal is split since a
    // digit straight after \xFE or \0 would be read as part of that escape.
    const std::string utf16 = Write("utf16.csv", std::string("\xFF\xFE"
                                                             "1\0\n\0"
                                                             "2\0\n\0",
                                                             10));
    const Case cases[] = {
        {{"arb", "upload", "1", out_of_range},
         1,
         "file " + out_of_range + " refused: line 3: 99999 is outside the samples -8192 to 8191"},
        {{"arb", "upload", "1", volts, "--volts", "--amp", "4"},
         1,
         "file " + volts + " refused: line 3: 2.5 V is outside the store's range, from -2 V to 2 V"},
        {{"arb", "upload", "1", Path("none.csv")},
         2,
         "cannot read " + Path("none.csv") + ": No such file or directory"},
        {{"arb", "upload", "1", Path("")}, 2, "cannot read " + Path("") + ": it is a directory"},
        {{"arb", "upload", "1", comma},
         1,
         "the name \"a,b\" of file " + comma +
             " refused: a store name cannot hold a comma, a control character or the text WAVEDATA; give another with "
             "--name"},
        {{"arb", "upload", "1", comma, "--name", "x\rC1:OUTP ON"},
         1,
         "--name \"x\\rC1:OUTP ON\" refused: a store name cannot hold a comma, a control character or the text "
         "WAVEDATA"},
        {{"arb", "upload", "1", comma, "--name", "my wavedata"},
         1,
         "--name \"my wavedata\" refused: a store name cannot hold a comma, a control character or the text WAVEDATA"},
        {{"arb", "upload", "1", utf16},
         1,
         "file " + utf16 + " refused: the file is UTF-16 (little-endian) text; save it as UTF-8 or ASCII"},
        {{"arb", "upload", "1", Write("long.csv", "0\n" + std::string(70000, '1') + "\n")},
         1,
         "file " + Path("long.csv") + " refused: line 2: longer than 65536 bytes"},
        {{"arb", "upload", "1", Write("ok.csv", "0\n1\n"), "--freq", "60M"},
         1,
         "--freq 60M refused: the frequency must be from 1 uHz to 50 MHz, the VQ4220's maximum"},
    };
    for (const Case &c : cases) {
        const Result result = RunProgram(c.args);
        EXPECT_EQ(result.status, c.status) << c.message;
        EXPECT_EQ(result.err, "vq42xx: " + c.message + "\n");
    }
    // No upload above may have reached the store. The output matters because a carriage return
    // ends a command: the name "x\rC1:OUTP ON", passed on unchanged, could have switched channel 1
    // on.
    EXPECT_EQ(Instrument().store(50), sim::Store{});
    EXPECT_EQ(Instrument().channel(1).output, "OFF");
    // The file refused for the comma in its name is accepted once --name supplies another, and a
    // space in a name is allowed.
    EXPECT_EQ(RunProgram({"arb", "upload", "1", comma, "--name", "a b"}).status, 0);
    EXPECT_EQ(Instrument().store(50).name, "a b");
}

TEST_F(CliProgram, DownloadWritesCodesOrVoltsWholeOrNotAtAll) {
    std::vector<int> points(16384);
    // 613 is odd and so shares no factor with 16384, which makes i * 613 % 16384 run through each
    // remainder once. The waveform therefore holds every code from -8192 to 8191 exactly once, and
    // a single code that does not survive the round trip is noticed.
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<int>((i * 613) % 16384) - 8192;
    {
        // The inner block closes the file, and so flushes it, before the program reads it.
        std::ofstream csv(Path("up.csv"), std::ios::binary);
        front::WriteWaveformFile(csv, points, std::nullopt);
    }
    ASSERT_EQ(RunProgram({"arb", "upload", "7", Path("up.csv"), "--freq", "2k", "--amp", "3", "--offset", "-1"}).status,
              0);
    EXPECT_EQ(Instrument().store(56).name, "up") << "named after the file";

    const Result download = RunProgram({"arb", "download", "7", Path("down.csv"), "--plot", Path("down.svg")});
    EXPECT_EQ(download.status, 0) << download.err;
    EXPECT_EQ(download.out, "store 7: 16384 points from -8192 to 8191 in " + Path("down.csv") + "\n");
    // Compared byte for byte, so the header and number format must match those of the file that
    // was uploaded, not just the values.
    EXPECT_EQ(Contents(Path("down.csv")), Contents(Path("up.csv")));
    EXPECT_THAT(Contents(Path("down.svg")), StartsWith("<svg "));
    EXPECT_EQ(RunProgram({"--json", "arb", "download", "7", Path("again.csv")}).out,
              "{\"store\":7,\"points\":16384,\"min\":-8192,\"max\":8191}\n");

    // Without a file name the samples go to the standard output, which must then hold nothing
    // else, since it is parsed as a waveform file next.
    const Result volts = RunProgram({"arb", "download", "7", "--volts"});
    ASSERT_EQ(volts.status, 0) << volts.err;
    std::istringstream written(volts.out);
    EXPECT_EQ(front::ReadWaveformFile(written, front::VoltScale{3, -1}, 16384).codes, points)
        << "volts from the store's amplitude and offset";
    // Codes are scaled so that 8191 is half the amplitude. The first code, -8192, goes one step
    // further: -1 - 1.5 * 8192 / 8191 is -2.50018, slightly beyond -2.5, and the reader above must
    // accept it all the same.
    EXPECT_THAT(volts.out, StartsWith("point,volts\n0,-2.50018"));

    // The target for the samples is a directory and the one for the plot would be fine. The pair
    // must fail together, without writing the plot.
    const Result into_directory = RunProgram({"arb", "download", "7", Path(""), "--plot", Path("p.svg")});
    EXPECT_EQ(into_directory.status, 2);
    EXPECT_EQ(into_directory.err, "vq42xx: cannot write " + Path("") + ": it is a directory\n");
    EXPECT_FALSE(std::filesystem::exists(Path("p.svg"))) << "no plot left behind";
    // The four entries are up.csv, down.csv, down.svg and again.csv. A change to the files this
    // test writes has to change the number too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("")), {}), 4) << "no temporary left behind";
}

TEST_F(CliProgram, LinesWithoutEndAreRefusedAtTheirBound) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // Three readers of lines share the bound: scripts, waveform files and the shell. --keep-going
    // does not help in the first case, as an endless line has no next line to go on with; the
    // error must appear once.
    const Case cases[] = {
        {{"run", "--keep-going", "-"}, "vq42xx: line 1: longer than 65536 bytes\n"},
        {{"arb", "upload", "1", "-"}, "vq42xx: file - refused: line 1: longer than 65536 bytes\n"},
        {{"shell"}, "vq42xx: line 1: longer than 65536 bytes\n"},
    };
    for (const Case &c : cases) {
        // Neither byte ends a line. The zero byte is tried as well because code that treats text
        // as C strings would take such a line for an empty one.
        for (const char byte : {'\0', 'x'}) {
            const Result result = RunOnEndlessInput(c.args, byte);
            EXPECT_EQ(result.status, 1) << c.args.front();
            EXPECT_EQ(result.err, c.message) << c.args.front();
        }
    }
    const Result numbered = RunProgram({"run", "-"}, "@sim", "set 1 --freq 2k\n" + std::string(70000, ' ') + "\n");
    EXPECT_EQ(numbered.err, "vq42xx: line 2: longer than 65536 bytes\n");
    EXPECT_EQ(Instrument().channel(1).wave.frequency, 2e3) << "the lines before it ran";
}

TEST_F(CliProgram, AScriptSavedWithAUtf8MarkRuns) {
    const Result result = RunProgram({"run", Write("marked.txt", "\xEF\xBB\xBFset 1 --freq 2k\n")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Instrument().channel(1).wave.frequency, 2e3);
    // The explicit size of 8 keeps the zero bytes: two of mark, then s, e and t with a zero before
    // each. The message names the file and no line, as the text cannot be divided into lines.
    const Result utf16 = RunProgram({"run", Write("utf16.txt", std::string("\xFE\xFF\0s\0e\0t", 8))});
    EXPECT_EQ(utf16.status, 1);
    EXPECT_EQ(utf16.err, "vq42xx: file " + Path("utf16.txt") +
                             " refused: the file is UTF-16 (big-endian) text; save it as UTF-8 or ASCII\n");
}

TEST_F(CliProgram, OutputThatIsLostIsAFileError) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const std::string lost = "cannot write the standard output: " + std::string(std::strerror(ENOSPC));
    // Commands that print have to report the loss, in JSON form too where asked. "set" prints
    // nothing, so it succeeds on the same stream.
    const Case cases[] = {
        {{"arb", "download", "1"}, 2, "vq42xx: " + lost + "\n"},
        {{"show"}, 2, "vq42xx: " + lost + "\n"},
        {{"query", "*IDN?\\n"}, 2, "vq42xx: " + lost + "\n"},
        {{"list"}, 2, "vq42xx: " + lost + "\n"},
        {{"--json", "identify"}, 2, "{\"error\":\"" + lost + "\",\"status\":null,\"status_name\":null}\n"},
        {{"set", "1", "--freq", "2k"}, 0, ""},
    };
    for (const Case &c : cases) {
        // Each case gets a new stream, because an ostream that has failed once stays in that state
        // and would refuse later output on its own.
        FullOutput full;
        std::ostream out(&full);
        std::istringstream in;
        const auto [status, err] = RunOn(c.args, "@sim", in, out);
        EXPECT_EQ(status, c.status) << c.args.front();
        EXPECT_EQ(err, c.message) << c.args.front();
    }
}

TEST_F(CliProgram, TheDemosPlotIsWrittenWholeOrNotAtAll) {
    const Result into_directory = RunProgram({"demo", "--plot", Path("")});
    EXPECT_EQ(into_directory.status, 2);
    EXPECT_EQ(into_directory.err, "vq42xx: cannot write " + Path("") + ": it is a directory\n");
    EXPECT_EQ(into_directory.out, "") << "refused before the tour";
#if !defined(_WIN32)
    // A disk that takes no more than a few kilobytes from this process.
    const std::string plot = Write("plot.svg", "earlier plot\n");
    // Going over the file size limit raises SIGXFSZ, which by default ends the process and with it
    // the test program. Ignored, it lets the write fail with EFBIG, which the program can report.
    // It must be in place before the limit is lowered.
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays, so that the process may raise the soft
    // one again afterwards.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const Result full = RunProgram({"demo", "--plot", plot});
    // The limit holds for the whole process, so it is lifted right after the run, before the
    // checks or a later test write files of their own.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, ignored);
    EXPECT_EQ(full.status, 2);
    EXPECT_EQ(full.err, "vq42xx: cannot write " + plot + ": " + std::strerror(EFBIG) + "\n");
    // The failed write must not touch the plot that was there, so new contents have to be complete
    // before they replace the old ones. The count of 1 below is that same file.
    EXPECT_EQ(Contents(plot), "earlier plot\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("")), {}), 1) << "no temporary left behind";
#endif
}

#if !defined(_WIN32)
TEST_F(CliProgram, DownloadsIntoPlacesThatHoldNoFiles) {
    const Result proc = RunProgram({"arb", "download", "1", "/proc/vq42xx.csv"});
    EXPECT_EQ(proc.status, 2);
    EXPECT_EQ(proc.err, "vq42xx: cannot write /proc/vq42xx.csv: the directory /proc takes no new files\n");

    // A pipe is written into, not replaced by a file.
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is opened first and without blocking, which succeeds although no writer
    // exists yet. Otherwise the program's own open for writing would wait for a reader. Both
    // checks stand before the thread starts, as leaving the test with a running thread would end
    // the process.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::atomic<bool> done{false};
    std::string received;
    // The download is larger than a pipe usually holds, so the program would stall in its write
    // unless another thread reads at the same time. `received` belongs to that thread until it is
    // joined.
    std::thread drain([&] {
        char block[4096];
        for (;;) {
            const ssize_t count = read(reader, block, sizeof block);
            if (count > 0) {
                received.append(block, static_cast<std::size_t>(count));
            } else if (count == 0 && done) {
                // A count of 0 means that no writer has the pipe open, which is also true before
                // the program gets to it. It is therefore taken as the end only once `done` says
                // that the program has returned; by then, 0 also means that the pipe is empty.
                break;
            } else {
                // Reached when the pipe is empty or has no writer yet; the short sleep keeps the
                // loop from spinning.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    const Result piped = RunProgram({"arb", "download", "1", fifo});
    done = true;
    drain.join();
    close(reader);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_THAT(received, StartsWith("point,value\n0,"));
    // One header line and 16384 points.
    EXPECT_EQ(std::count(received.begin(), received.end(), '\n'), 16385);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "the pipe stays a pipe";
}
#endif

// A download from an instrument that fails during the transfer: the scripted
// backend identifies and then has no reply.
class CliOnFailingInstrument : public DriverTest {};

TEST_F(CliOnFailingInstrument, ADownloadThatFailsLeavesTheFilesAsTheyWere) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "vq42xx_failing_download.csv";
    const std::filesystem::path plot = std::filesystem::temp_directory_path() / "vq42xx_failing_download.svg";
    std::ofstream(file, std::ios::binary) << "earlier contents\n";
    // A plot left by an earlier, interrupted run would make the check for its absence fail without
    // cause. These files have fixed names in the temporary directory, as this fixture has no
    // directory per test.
    std::filesystem::remove(plot);
    // The single reply answers the identification. The next query, sent by the download, finds the
    // queue empty and times out, which puts the failure after the connection is made and before
    // any samples arrive.
    fake.QueueReply("VQ Instruments,VQ4220,SN0001,1.0\n");
    const Result result = RunProgram({"arb", "download", "2", file.string(), "--plot", plot.string()}, "@fake");
    EXPECT_EQ(result.status, 2);
    EXPECT_THAT(result.err, HasSubstr("vq42xx_ArbRecall failed: VI_ERROR_TMO"));
    EXPECT_EQ(Contents(file.string()), "earlier contents\n");
    EXPECT_FALSE(std::filesystem::exists(plot));
    std::filesystem::remove(file);
}

TEST_F(CliOnFailingInstrument, NoInstrumentFoundPointsAtTheSimulator) {
    fake.resources.clear();
    const std::string message =
        "no instrument found through the backend @fake; to try the simulated instrument, give --visa @sim";
    // Finding nothing is an error for identify, on the error stream with status 2, while list
    // below prints the same sentence as its output, without the program's name in front.
    const Result identify = RunProgram({"identify"}, "@fake");
    EXPECT_EQ(identify.status, 2);
    EXPECT_EQ(identify.err, "vq42xx: " + message + "\n");
    EXPECT_EQ(RunProgram({"list"}, "@fake").out, message + "\n");
}

TEST_F(CliOnFailingInstrument, AnAnswerThatNamesNoModelAndNoAnswerAreToldApart) {
    fake.QueueReply("Other Maker,XY-1,7,1.0\n");
    const Result unknown = RunProgram({"identify"}, "@fake");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err,
              "vq42xx: the first instrument answered the identification, but its answer names neither "
              "the VQ4210 nor the VQ4220\n");
    // The queue was emptied by the run before, so this time the identification itself gets no
    // reply. The message must say that the instrument could not be reached rather than that its
    // model is unknown, and carry the VISA status.
    const Result silent = RunProgram({"--json", "identify"}, "@fake");
    EXPECT_EQ(silent.status, 2);
    EXPECT_THAT(silent.err, StartsWith(R"({"error":"the first instrument could not be reached: VI_ERROR_TMO)"));
    EXPECT_THAT(silent.err, HasSubstr(R"("status":-1073807339,"status_name":"VI_ERROR_TMO"})"));
}

TEST_F(CliProgram, TracePrintsEveryCommandAndReplyOfTheSession) {
    const Result result = RunProgram({"--trace", "set", "1", "--freq", "1k", "--amp", "2"});
    EXPECT_EQ(result.status, 0);
    // The exact text fixes the order of traffic: wave and output are read first, so that the
    // options can be checked against the present state, then one command is sent per option given.
    // A further query or a changed number format shows up here. Commands end in a carriage return
    // and replies in a newline, both shown escaped.
    EXPECT_EQ(result.err,
              "-> \"C1:BSWV?\\r\"\n"
              "<- \"C1:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0\\n\"\n"
              "-> \"C1:OUTP?\\r\"\n"
              "<- \"C1:OUTP OFF,LOAD,HZ,PLRT,NOR\\n\"\n"
              "-> \"C1:BSWV FRQ,1000.000000\\r\"\n"
              "-> \"C1:BSWV AMP,2.000000\\r\"\n");
}

TEST_F(CliProgram, IdentifiesTheInstrument) {
    // The model sets the limit: 25 MHz for the VQ4210 here and 50 MHz for the VQ4220 below.
    EXPECT_EQ(RunProgram({"identify", "--json"}, "@sim:VQ4210").out,
              R"({"resource":"USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR","maker":"VQ Instruments","model":"VQ4210",)"
              R"("serial":"SIM0001","firmware":"1.0","max_frequency":25000000})"
              "\n");
    EXPECT_EQ(RunProgram({"identify"}).out,
              "resource  USB0::0xF4ED::0xEE3A::SIM0001::0::INSTR\nmaker     VQ Instruments\n"
              "model     VQ4220, frequencies up to 50 MHz\nserial    SIM0001\nfirmware  1.0\n");
}

TEST_F(CliProgram, VersionHelpAndCompletion) {
    const Result version = RunProgram({"--version"});
    EXPECT_EQ(version.status, 0);
    // The first two version numbers are written out and have to be raised here with a release; the
    // third is asked of the library.
    EXPECT_EQ(version.out, "vq42xx 1.1.0\ndriver library vq4210-4220 1.1.0\nsession API libvq42xx " +
                               std::string(vq42xx_version()) + "\n");
    const Result help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char *command : {"list", "run", "shell", "write", "query", "setup", "arb"}) {
        EXPECT_THAT(help.out, HasSubstr(command)) << command;
    }
    // Completion runs through a subcommand that the help keeps to itself.
    EXPECT_THAT(help.out, ::testing::Not(HasSubstr("__complete")));

    struct Case {
        std::vector<std::string> words;
        std::string candidates;
    };
    // The last word is the one being completed, and an empty one stands for a cursor after a
    // space. After -r the candidates come from the backend named earlier on the same line, so
    // completion has to take --visa into account. A place where nothing can be suggested gives
    // empty output and still status 0.
    const Case cases[] = {
        {{"se"}, "set\nsetup\nselftest\n"},
        {{"set", "1", "--w"}, "--wave\n"},
        {{"set", "1", "--wave", "s"}, "sine\nsquare\n"},
        {{"modulation", "1", "f"}, "fm\nfsk\n"},
        {{"arb", "u"}, "upload\n"},
        {{"--visa", "@sim:VQ4220,VQ4210", "-r", ""}, std::string(kFirst) + "\n" + kSecond + "\n"},
        {{"arb", "upload", "3", ""}, ""},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"__complete"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        std::istringstream in;
        std::ostringstream out, err;
        // Called directly and not through RunOn, which would put a --visa in front of __complete;
        // one case brings its own among the words.
        EXPECT_EQ(cli::Run(args, in, out, err), 0);
        EXPECT_EQ(out.str(), c.candidates) << c.words.back();
    }
}

}  // namespace
}  // namespace vq::test
