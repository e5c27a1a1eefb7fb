// The program vq42xx run in process against the simulated instrument: what
// reaches the instrument, what it prints, and how it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "fake_visa.h"
#include "platform/timing.h"
#include "visa/sim_backend.h"
#include "waveform_csv.h"

namespace vq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs whole command lines inside the test process and checks the exit status, both output streams
// and what the simulated instrument holds afterwards. The fixture resets the simulators, provides
// a temporary directory and puts the instrument choice in front of the arguments. The simulator
// keeps its state between runs within a test, so one command can set values that the next reads
// back. The expected statuses are 0 for success, 1 for refused arguments or file contents, and 2
// when a file or the instrument cannot be reached.
struct Result {
    int status;
    std::string out, err;
};

class CliProgram : public ::testing::Test {
protected:
    // The delay handler and the simulated instruments are shared by the whole process, so each
    // test starts by putting them into a known state.
    void SetUp() override {
        // An empty handler makes the waits requested through timing take no real time.
        timing::SetDelayHandler([](double) {});
        for (const sim::Model model : {sim::Model::VQ4210, sim::Model::VQ4220})
            visa::SimulatedInstrument(model).Reset();
        // Naming the directory after the running test keeps the files of different tests apart.
        directory_ = std::filesystem::temp_directory_path() /
                     ("vq42xx_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(directory_);
    }

    void TearDown() override {
        // Adds a check to each test of this fixture: the simulated VQ4220 must have no errors
        // recorded at the end. The VQ4210 is not looked at here.
        EXPECT_THAT(Instrument().errors(), IsEmpty());
        std::filesystem::remove_all(directory_);
        timing::SetDelayHandler(nullptr);
        // The program's choice of instrument shows up in this variable, as the message in
        // IdentifiesTheModel tells. Because the program runs in process, the value could otherwise
        // outlast the test.
        SetEnvironment("VQ4210_VISA", nullptr);
    }

    // Runs the program with "--visa `visa`" in front of `args`.
    static Result Run(std::vector<std::string> args, const char *visa = "@sim") {
        // args is a copy, so the insertion leaves the caller's table of cases as it was.
        args.insert(args.begin(), {"--visa", visa});
        std::ostringstream out, err;
        const int status = cli::Run(args, out, err);
        return {status, out.str(), err.str()};
    }

    // A plain "@sim" connects to the VQ4220, so this is the instrument that runs with the default
    // choice act on.
    static sim::Instrument &Instrument() { return visa::SimulatedInstrument(sim::Model::VQ4220); }

    std::string Path(const char *name) const { return (directory_ / name).string(); }

    static std::string Contents(const std::string &path) {
        // Binary mode leaves line endings untranslated, so two files compare byte for byte.
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

private:
    std::filesystem::path directory_;
};

TEST_F(CliProgram, RefusedArgumentsAreNamedWithTheReasonAndSendNothing) {
    struct Case {
        std::vector<std::string> args;
        const char *message;
        std::string_view channel_one_type = "SINE";  // what a setting applied before the refused one changed
        const char *visa = "@sim";
    };
    // A message ending in "returned -n" comes from the driver, where n is the position of the
    // refused argument; the others are refused before such a call. 30M runs against the VQ4210
    // because it exceeds that model's 25 MHz but not the VQ4220's 50 MHz. With ramp and duty 90
    // the wave is sent before the duty is refused, so the message must own up to the change and
    // the channel is left as RAMP.
    const Case cases[] = {
        {{"set", "3", "--freq", "1k"}, "channel 3 refused: channel must be 1 or 2 (vq4210_MainFreq returned -1)"},
        {{"set", "1", "--freq", "30M"},
         "--freq 30M refused: frequency must be from 1 uHz to the model's maximum, 25 MHz (VQ4210) or 50 MHz (VQ4220) "
         "(vq4210_MainFreq returned -2)",
         "SINE",
         "@sim:VQ4210"},
        {{"set", "1", "--freq", "1q"},
         "--freq 1q refused: not a number with an optional SI prefix (p n u m k M G) and unit Hz"},
        {{"set", "1", "--wave", "triangle"},
         "--wave triangle refused: not one of sine, square, ramp, pulse, noise, arb, dc"},
        {{"set", "2", "--duty", "50"},
         "--duty 50 on a sine refused: wave must be square, ramp or pulse, the waves with a duty cycle or symmetry "
         "(vq4210_MainSym returned -2)"},
        {{"set", "1", "--wave", "ramp", "--duty", "90"},
         "--duty 90 refused: symetry must be from 20 to 80 % (vq4210_MainSym returned -3); applied before it: --wave "
         "ramp",
         "RAMP"},
        {{"set", "1"},
         "set: nothing to set; give at least one of --wave, --freq, --amp, --offset, --phase, --duty, "
         "--output"},
        {{"setup", "2", "--amp", "25"},
         "--amp 25 refused: ampl must be from 4 mV to 20 V, for noise from 500 uV to 20 V (vq4210_SendSetup returned "
         "-4)"},
        {{"setup", "1", "--duty", "101"},
         "--duty 101 refused: duty must be from 0 to 100 % (vq4210_SendSetup returned -7)"},
        {{"show", "x"}, "channel x refused: not a whole number"},
        {{"modulation", "1", "fm", "--depth", "50"}, "--depth 50 refused: fm modulation has no such setting"},
        {{"modulation", "0", "off"}, "channel 0 refused: channel must be 1 or 2 (vq4210_setModulation returned -1)"},
        {{"burst", "1", "gated", "--cycles", "3"}, "--cycles 3 refused: gated burst has no such setting"},
        {{"sweep", "1", "--mode", "cubic"}, "--mode cubic refused: not one of linear, log"},
        {{"trigger", "2", "both"}, "mode both refused: not one of sweep, burst"},
        {{"arb", "select", "1", "60"},
         "index 60 refused: numStore must be from 2 to 59 (vq4210_ArbSelect returned -2)"},
        {{"arb", "download", "0"}, "store 0 refused: numStore must be from 1 to 10 (vq4210_ArbRecall returned -1)"},
    };
    for (const Case &c : cases) {
        const Result result = Run(c.args, c.visa);
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_EQ(result.err, std::string("vq42xx: ") + c.message + "\n");
        EXPECT_EQ(result.out, "");
        // A default channel in which only the wave type may differ is compared as a whole, so a
        // stray change to another compared setting shows up too.
        sim::Channel channel_one{};
        channel_one.wave.type = c.channel_one_type;
        EXPECT_EQ(Instrument().channel(1), channel_one) << c.message;
        EXPECT_EQ(Instrument().channel(2), sim::Channel{}) << c.message;
        // The 30M case ran against this instrument, so it has to be checked as well. The loop does
        // not reset it, so a change here would also show in the cases that follow.
        const sim::Channel untouched = visa::SimulatedInstrument(sim::Model::VQ4210).channel(1);
        EXPECT_EQ(untouched, sim::Channel{}) << c.message;
        // The ramp case leaves channel 1 changed, while the cases after it expect SINE again.
        Instrument().Reset();
    }
}

TEST_F(CliProgram, CommandLineErrorsNameTheArgument) {
    // Spelling out the first pair's type lets the element type of the list be deduced; the nested
    // braces of the other entries have no type of their own.
    for (const auto &[args, message] :
         {std::pair<std::vector<std::string>, const char *>{{"sweep"}, "channel is required"},
          {{"show", "1", "2"}, "The following argument was not expected: 2"},
          {{"frobnicate"}, "The following argument was not expected: frobnicate"}}) {
        const Result result = Run(args);
        EXPECT_EQ(result.status, 1) << message;
        EXPECT_THAT(result.err, HasSubstr(message));
    }
}

TEST_F(CliProgram, ValuesWithPrefixesReachTheInstrumentAndReadBack) {
    // ASSERT stops the test if the command fails, as the checks below would then only compare
    // leftover settings.
    ASSERT_EQ(Run({"setup", "2", "--wave", "square", "--freq", "2.5M", "--amp", "100m", "--offset", "-1.5", "--phase",
                   "90", "--duty", "25", "--output", "on"})
                  .status,
              0);
    const sim::BasicWave &wave = Instrument().channel(2).wave;
    EXPECT_EQ(wave.type, "SQUARE");
    EXPECT_EQ(wave.frequency, 2.5e6);
    EXPECT_EQ(wave.amplitude, 0.1);
    EXPECT_EQ(wave.offset, -1.5);
    EXPECT_EQ(wave.duty, 25);
    // Noise has no amplitude or offset of its own: 250m lands in the deviation as 0.25 and the
    // offset of 1 in the mean. That is why the table below is headed amplitude/sd and offset/mean.
    ASSERT_EQ(Run({"set", "1", "--wave", "noise", "--amp", "250m", "--offset", "1", "--output", "on"}).status, 0);
    EXPECT_EQ(Instrument().channel(1).wave.deviation, 0.25) << "noise takes the amplitude as its deviation";
    EXPECT_EQ(Instrument().channel(1).wave.mean, 1);

    // JSON carries bare numbers in base units, 2500000 and 0.1, where the table shows 2.5 MHz and
    // 100 mV. The result is an array even for a single channel.
    EXPECT_EQ(Run({"show", "2", "--json"}).out,
              "[{\"channel\":2,\"wave\":\"square\",\"output\":\"on\",\"frequency\":2500000,\"amplitude\":0.1,"
              "\"offset\":-1.5,\"phase\":90,\"duty\":25}]\n");
    // Without a channel both are listed, and a dash stands for a value that the noise wave does
    // not have.
    EXPECT_EQ(Run({"show"}).out,
              "channel  wave    output  frequency    amplitude/sd  offset/mean  phase/delay  duty/sym\n"
              "1        noise   on      -            250 mV        1 V          -            -\n"
              "2        square  on      2.5 MHz      100 mV        -1.5 V       90 deg       25 %\n");
}

TEST_F(CliProgram, ModesAndTriggersReachTheInstrument) {
    ASSERT_EQ(Run({"modulation", "2", "fsk", "--freq", "20", "--hop", "2.5M", "--source", "ext"}).status, 0);
    ASSERT_EQ(Run({"sweep", "1", "--start", "1k", "--stop", "2k", "--time", "500m", "--mode", "log"}).status, 0);
    // Burst is set on the same channel after the sweep, so the checks below also show that the
    // sweep's time and mode are kept.
    ASSERT_EQ(Run({"burst", "1", "ncycle", "--period", "2m", "--cycles", "3", "--edge", "rise"}).status, 0);
    ASSERT_EQ(Run({"trigger", "1", "burst"}).status, 0);
    ASSERT_EQ(Run({"arb", "select", "2", "55"}).status, 0);
    const sim::Channel &one = Instrument().channel(1), &two = Instrument().channel(2);
    EXPECT_EQ(two.modulation.type, "FSK");
    EXPECT_EQ(two.modulation.hop_frequency, 2.5e6);
    EXPECT_EQ(two.modulation.source, "EXT");
    EXPECT_EQ(one.sweep.time, 0.5);
    EXPECT_EQ(one.sweep.mode, "LOG");
    EXPECT_EQ(one.burst.period, 0.002);
    EXPECT_EQ(one.burst.edge, "RISE");
    EXPECT_EQ(one.burst.manual_triggers, 1);
    EXPECT_EQ(two.arb_index, 55);
}

TEST_F(CliProgram, CsvRoundTripThroughAUserStore) {
    std::vector<int> points(16384);
    // 613 is odd, so the 16384 points take each 14-bit value exactly once. That is where the -8192
    // and 8191 in the download's summary come from.
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<int>((i * 613) % 16384) - 8192;
    {
        // The inner block destroys the stream, which flushes and closes the file before the
        // program reads it.
        std::ofstream csv(Path("up.csv"));
        cli::WriteWaveformCsv(csv, points);
    }
    const Result upload = Run({"arb", "upload", "7", Path("up.csv"), "--freq", "2k"});
    ASSERT_EQ(upload.status, 0) << upload.err;
    // User store n has the instrument's index 49 + n, so store 7 is index 56. With no --name
    // given, the file name without its extension is used.
    EXPECT_EQ(Instrument().store(56).name, "up") << "named after the file";
    EXPECT_EQ(Instrument().store(56).frequency, 2000);

    const Result download = Run({"arb", "download", "7", Path("down.csv"), "--plot", Path("down.svg")});
    EXPECT_EQ(download.status, 0) << download.err;
    EXPECT_EQ(download.out, "store 7: 16384 points from -8192 to 8191 in " + Path("down.csv") + "\n");
    // Equal bytes mean that the header, the order and all the points survived the trip through the
    // instrument.
    EXPECT_EQ(Contents(Path("down.csv")), Contents(Path("up.csv")));
    EXPECT_THAT(Contents(Path("down.svg")), ::testing::StartsWith("<svg "));
    // Here --json stands before the subcommand, while other tests put it after; both places have
    // to work.
    EXPECT_EQ(Run({"--json", "arb", "download", "7", Path("again.csv")}).out,
              "{\"store\":7,\"points\":16384,\"min\":-8192,\"max\":8191}\n");
}

TEST_F(CliProgram, RefusedCsvNamesTheFileAndLine) {
    std::ofstream(Path("short.csv")) << "point,value\n0,1\n1,99999\n";
    const Result result = Run({"arb", "upload", "1", Path("short.csv")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "vq42xx: file " + Path("short.csv") + " refused: line 3: 99999 is outside the samples -8192 to 8191\n");
    const Result missing = Run({"arb", "upload", "1", Path("none.csv")});
    // A file that cannot be read gives status 2, unlike the readable file with bad contents above,
    // which gives 1.
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "vq42xx: cannot read " + Path("none.csv") + "\n");
    // Index 50 is user store 1, the target of both uploads, and it must still be empty.
    EXPECT_EQ(Instrument().store(50), sim::Store{});
}

TEST_F(CliProgram, UploadRefusesANameTheBlockHeaderCannotCarry) {
    std::vector<int> points(16384, 0);
    {
        // The file name supplies the default store name, here "a,b". A comma separates the fields
        // of the block header, so it cannot be part of a name.
        std::ofstream csv(Path("a,b.csv"));
        cli::WriteWaveformCsv(csv, points);
    }
    const Result from_file = Run({"arb", "upload", "1", Path("a,b.csv")});
    EXPECT_EQ(from_file.status, 1);
    EXPECT_EQ(from_file.err, "vq42xx: the name \"a,b\" of file " + Path("a,b.csv") +
                                 " refused: a store name cannot hold a comma or a control character; give another "
                                 "with --name\n");
    // A carriage return ends a channel command, so this name would carry a second command that
    // switches channel 1 on. The check that its output is still OFF covers that, and the message
    // shows the character as \r instead of printing it raw.
    const Result given = Run({"arb", "upload", "1", Path("a,b.csv"), "--name", "x\rC1:OUTP ON"});
    EXPECT_EQ(given.status, 1);
    EXPECT_EQ(given.err,
              "vq42xx: --name \"x\\rC1:OUTP ON\" refused: a store name cannot hold a comma or a control character\n");
    EXPECT_EQ(Instrument().store(50), sim::Store{});
    EXPECT_EQ(Instrument().channel(1).output, "OFF");
    // The same file goes through under another name, so the refusals above were about the name and
    // not the points. A blank within a name is allowed.
    EXPECT_EQ(Run({"arb", "upload", "1", Path("a,b.csv"), "--name", "a b"}).status, 0);
    EXPECT_EQ(Instrument().store(50).name, "a b");
}

// The amplitude's meaning depends on the wave, which is read back first.
TEST_F(CliProgram, TracePrintsEveryCommandAndReply) {
    const Result result = Run({"--trace", "set", "1", "--freq", "1k", "--amp", "2"});
    EXPECT_EQ(result.status, 0);
    // The trace goes to the error stream. Identification and the read-back of the channel come
    // first, then one command for each setting given, with six decimals and no reply. The
    // identification query ends in a newline, the channel commands in a carriage return.
    EXPECT_EQ(result.err,
              "-> \"\\n\"\n"
              "-> \"*IDN?\\n\"\n"
              "<- \"VQ Instruments,VQ4220,SIM0001,1.0\\n\"\n"
              "-> \"C1:BSWV?\\r\"\n"
              "<- \"C1:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0\\n\"\n"
              "-> \"C1:OUTP?\\r\"\n"
              "<- \"C1:OUTP OFF,LOAD,HZ,PLRT,NOR\\n\"\n"
              "-> \"C1:BSWV FRQ,1000.000000\\r\"\n"
              "-> \"C1:BSWV AMP,2.000000\\r\"\n");
}

TEST_F(CliProgram, IdentifiesTheModel) {
    // JSON gives the model's limit as the bare number 25000000, the table as 50 MHz with a prefix.
    EXPECT_EQ(Run({"identify", "--json"}, "@sim:VQ4210").out,
              "{\"identity\":\"VQ Instruments,VQ4210,SIM0001,1.0\",\"model\":\"VQ4210\",\"max_frequency\":25000000}\n");
    EXPECT_EQ(Run({"identify"}).out,
              "identity  VQ Instruments,VQ4220,SIM0001,1.0\nmodel     VQ4220, frequencies up to 50 MHz\n");
    // There is no simulated VQ4230, so the connection itself fails. That gives status 2, and the
    // message names the variable and value that were tried.
    const Result none = Run({"identify"}, "@sim:VQ4230");
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err,
              "vq42xx: no instrument found and identified through VQ4210_VISA=@sim:VQ4230 "
              "(vq4210_init returned -1)\n");
}

}  // namespace
}  // namespace vq::test
