// The program vq42xx over the @usb backend, in process, against two USBTMC
// instruments emulated with umockdev: list, --resource, run on one
// connection (list inside it too), a waveform through a user store, and the
// self-test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli.h"
#include "driver_test.h"
#include "emulator/emulated_bus.h"
#include "emulator/model_instrument.h"

namespace vq::test::usb {
namespace {

using ::testing::HasSubstr;

constexpr char kFirst[] = "USB0::0xF4ED::0xEE3A::SN0001::0::INSTR";
constexpr char kSecond[] = "USB0::0xF4ED::0xEE3A::SN0002::0::INSTR";

struct Result {
    int status;
    std::string out, err;
};

Result RunProgram(std::vector<std::string> args) {
    // The options go in front of the subcommand, so {"list"} runs as --visa @usb list.
    args.insert(args.begin(), {"--visa", "@usb"});
    std::istringstream in;
    std::ostringstream out, err;
    const int status = cli::Run(args, in, out, err);
    return {status, out.str(), err.str()};
}

class CliOverUsb : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        // A default DeviceDescription has serial SN0001 and product VQ4220, which is what kFirst
        // and the list checks expect of the first device. The second needs both fields changed.
        DeviceDescription second;
        second.serial = "SN0002";
        second.product_name = "VQ4210";
        bus.Add({}, vq4220);
        bus.Add(second, vq4210);
        // The test's name is part of the path, so the two tests of this fixture do not share files
        // and TearDown can remove the whole directory.
        directory = std::filesystem::temp_directory_path() /
                    ("vq42xx_cli_usb_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(directory);
    }

    void TearDown() override {
        std::filesystem::remove_all(directory);
        // Checked after each test, so a command that an instrument records as an error fails the
        // test even when the program's own output looked right.
        EXPECT_THAT(vq4220.model().errors(), ::testing::IsEmpty());
        EXPECT_THAT(vq4210.model().errors(), ::testing::IsEmpty());
        DriverTest::TearDown();
    }

    EmulatedBus bus;
    ModelInstrument vq4220{sim::Model::VQ4220}, vq4210{sim::Model::VQ4210};
    std::filesystem::path directory;
};

TEST_F(CliOverUsb, ListsChoosesRunsAndMovesWaveforms) {
    const Result list = RunProgram({"list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_THAT(list.out, HasSubstr(std::string(kFirst) + "  VQ4220"));
    EXPECT_THAT(list.out, HasSubstr(std::string(kSecond) + "  VQ4210"));

    const std::string script = (directory / "settings.txt").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // script before RunProgram reads it.
    std::ofstream(script) << "set 1 --wave square --freq 2k --duty 30\nset 2 --output on\nshow 1 --json\n";
    const Result run = RunProgram({"-r", kSecond, "run", script});
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole output is compared, so the two set lines must print nothing. The script's 2k comes
    // back as 2000, and state stays false because the script switches on channel 2, not channel 1.
    EXPECT_EQ(run.out,
              R"([{"channel":1,"function":"square","freq":2000,"ampl":4,"offset":0,"phase":0,"duty":30,"state":false}])"
              "\n");
    EXPECT_EQ(vq4210.model().channel(1).wave.type, "SQUARE");
    EXPECT_EQ(vq4210.model().channel(2).output, "ON");
    EXPECT_EQ(vq4220.model().channel(1), sim::Channel{}) << "the other instrument is untouched";

    // The run holds the second instrument locked: its list shows that one
    // with the identity it knows, and opens the other.
    std::ofstream(script) << "identify\nlist\n";
    const Result held = RunProgram({"-r", kSecond, "run", script});
    ASSERT_EQ(held.status, 0) << held.err;
    EXPECT_THAT(held.out, HasSubstr(std::string(kFirst) + "  VQ4220"));
    EXPECT_THAT(held.out, HasSubstr(std::string(kSecond) + "  VQ4210"));
    EXPECT_THAT(held.out, ::testing::Not(HasSubstr("in use")));

    const std::string up = (directory / "ramp.csv").string(), down = (directory / "down.csv").string();
    // Two points make a straight line from -1 V to 1 V, which spans the 2 V given as --amp.
    std::ofstream(up) << "time,volts\n0,-1\n1,1\n";
    const Result upload = RunProgram({"arb", "upload", "4", up, "--volts", "--amp", "2"});
    ASSERT_EQ(upload.status, 0) << upload.err;
    EXPECT_THAT(upload.out, HasSubstr("resampled 2 points to 16384"));
    // Store 4 of the command line is index 53 in the model.
    EXPECT_EQ(vq4220.model().store(53).name, "ramp");
    ASSERT_EQ(RunProgram({"arb", "download", "4", down}).status, 0);
    std::ifstream downloaded(down);
    std::string header, first, second;
    std::getline(downloaded, header);
    std::getline(downloaded, first);
    std::getline(downloaded, second);
    // The ramp is spread over 16384 samples, so neighbouring samples differ by about one code:
    // -8191 for -1 V, then -8190.
    EXPECT_EQ(first, "0,-8191");
    EXPECT_EQ(second, "1,-8190");
}

// The self-test passes on the emulated instrument, and its recording
// replays cleanly.
TEST_F(CliOverUsb, SelfTestPassesAndItsRecordingReplays) {
    const std::string recording = (directory / "selftest.jsonl").string();
    const Result ran = RunProgram({"-r", kFirst, "selftest", "--record", recording});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_THAT(ran.out, HasSubstr("store 10 recall       16384 samples  equal"));
    EXPECT_EQ(vq4220.model().channel(1).output, "OFF");
    EXPECT_EQ(vq4220.model().channel(2).output, "OFF");

    std::istringstream in;
    std::ostringstream out, err;
    // Called directly because RunProgram would put --visa @usb in front of the arguments.
    const int replayed = cli::Run(
        {"--visa", "@replay:" + recording, "selftest", "--record", (directory / "again.jsonl").string()}, in, out, err);
    EXPECT_EQ(replayed, 0) << err.str();
    // The text from "recording: " on is left out, since the two runs record to different files. If
    // the marker were missing, find would return npos and the whole outputs would be compared.
    EXPECT_EQ(out.str().substr(0, out.str().find("recording: ")), ran.out.substr(0, ran.out.find("recording: ")));
}

}  // namespace
}  // namespace vq::test::usb
