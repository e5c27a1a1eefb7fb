// The program's --record, and the program on a replay of what it recorded:
// a script of every subcommand replays with the same output; one that sends
// another value, or stops early, fails and says where.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/timing.h"
#include "visa/sim_backend.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// `status` is what cli::Run returned; the tests below take 0 for success and 2 for a recording or
// replay that failed.
struct Ran {
    int status;
    std::string out, err;
};

// Runs the program in this process rather than as a child, so it shares the simulator and the
// delay handler that the fixture set up. Its standard input is empty: a read from it meets the end
// at once.
Ran Program(const std::vector<std::string> &args) {
    std::istringstream in;
    std::ostringstream out, err;
    const int status = cli::Run(args, in, out, err);
    return {status, out.str(), err.str()};
}

// Binary mode keeps each "\n" a single byte on Windows too. The temporary stream closes at the end
// of the statement, so the file is complete when the program opens it.
void Write(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// Not runnable as it stands: Script() first puts a path in place of SAMPLES. Order matters, as
// each trigger follows the sweep or burst that sets `--source man` on its channel. The word "show"
// must not occur before its own line, since the test of a script that stops early cuts the text at
// its first occurrence.
constexpr char kScript[] =
    "identify\n"
    "setup 1 --wave square --freq 2k --amp 1.5 --offset 0.25 --duty 30 --output on\n"
    "set 2 --wave ramp --duty 40 --phase 90\n"
    "show\n"
    "modulation 1 fm --deviation 500 --freq 50\n"
    "modulation 1 off\n"
    "sweep 2 --start 200 --stop 20k --source man\n"
    "trigger 2 sweep\n"
    "burst 1 ncycle --cycles 3 --source man\n"
    "trigger 1 burst\n"
    "arb upload 4 SAMPLES --name steps --freq 500\n"
    "arb download 4\n"
    "arb select 2 53\n"
    "write 'C1:OUTP OFF\\r'\n"
    "query 'C1:OUTP?\\r'\n";

class ProgramRecording : public ::testing::Test {
protected:
    // The simulated instrument outlives a single test, hence the Reset. `directory_` has to be set
    // and created before the two files are written into it.
    void SetUp() override {
        timing::SetDelayHandler([](double) {});
        visa::SimulatedInstrument(sim::Model::VQ4220).Reset();
        directory_ = fs::temp_directory_path() /
                     ("vq42xx-program-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(directory_);
        // The outer values are the ends of the signed 14-bit range, -8192 to 8191, so the upload
        // carries both extremes.
        Write(directory_ / "samples.txt", "-8192\n0\n8191\n0\n");
        Script("script.txt", kScript);
    }

    void TearDown() override {
        fs::remove_all(directory_);
        timing::SetDelayHandler(nullptr);
    }

    // Writes a script, its SAMPLES the file of samples (quoted: a Windows
    // path holds backslashes).
    std::string Script(const std::string &name, std::string text) {
        // Replaces the first SAMPLES only, 7 being its length. The text must contain the word:
        // otherwise find gives npos and replace throws std::out_of_range.
        text.replace(text.find("SAMPLES"), 7, "'" + (directory_ / "samples.txt").string() + "'");
        Write(directory_ / name, text);
        return (directory_ / name).string();
    }

    std::string Replay() const { return "@replay:" + Recorded(); }
    std::string Recorded() const { return (directory_ / "session.jsonl").string(); }

    fs::path directory_;
};

TEST_F(ProgramRecording, AScriptOfEverySubcommandReplaysWithTheSameOutput) {
    const std::string script = (directory_ / "script.txt").string();
    // The recording has to succeed before a replay means anything, hence the ASSERT on its status.
    const Ran recorded = Program({"--visa", "@sim", "--record", Recorded(), "run", script});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    const Ran replayed = Program({"--visa", Replay(), "run", script});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
    EXPECT_EQ(replayed.err, "");
}

TEST_F(ProgramRecording, ASingleSubcommandRecordsAndReplays) {
    ASSERT_EQ(Program({"--visa", "@sim", "--record", Recorded(), "set", "1", "--freq", "2.5k"}).status, 0);
    EXPECT_EQ(Program({"--visa", Replay(), "set", "1", "--freq", "2.5k"}).status, 0);
    // The same file serves a second replay, now with another frequency: 2.6k goes out as
    // 2600.000000 where the recording holds 2500.000000. The message shows the carriage return
    // escaped, as a backslash and an r.
    const Ran other = Program({"--visa", Replay(), "set", "1", "--freq", "2.6k"});
    EXPECT_EQ(other.status, 2);
    EXPECT_THAT(other.err,
                HasSubstr("vq42xx: the replay diverged: line 9: the driver wrote \"C1:BSWV FRQ,2600.000000\\r\", "
                          "the recording has \"C1:BSWV FRQ,2500.000000\\r\""));
}

TEST_F(ProgramRecording, AScriptThatStopsEarlySaysWhereTheRecordingGoesOn) {
    const std::string script = (directory_ / "script.txt").string();
    ASSERT_EQ(Program({"--visa", "@sim", "--record", Recorded(), "run", script}).status, 0);
    const std::string whole = kScript;
    // Keeps the lines before "show", so the replay ends where the recording goes on with that
    // subcommand's first query, "C1:BSWV?". The added comment line is there for Script(), which
    // needs a SAMPLES to replace.
    const std::string shorter = Script("shorter.txt", whole.substr(0, whole.find("show")) + "# SAMPLES\n");
    const Ran ran = Program({"--visa", Replay(), "run", shorter});
    EXPECT_EQ(ran.status, 2);
    EXPECT_THAT(ran.err, HasSubstr("vq42xx: the replay stopped short of the recording's end: line "));
    EXPECT_THAT(ran.err, HasSubstr(": the recording goes on with a write of \"C1:BSWV?\\r\""));
}

TEST_F(ProgramRecording, AFileThatIsNoRecordingOrCannotBeWrittenIsReported) {
    // Well-formed JSON whose format is another one, so the refusal comes from what the first line
    // says and not from a parse error.
    Write(directory_ / "session.jsonl", "{\"format\":\"something else\"}\n");
    const Ran replayed = Program({"--visa", Replay(), "identify"});
    EXPECT_EQ(replayed.status, 2);
    EXPECT_THAT(replayed.err, HasSubstr("cannot replay: \"" + Recorded() + "\", line 1: is not the first line"));
    // The directory "no" is never created, so the recording's file cannot be opened for writing.
    const Ran recorded = Program({"--visa", "@sim", "--record", (directory_ / "no" / "x").string(), "identify"});
    EXPECT_EQ(recorded.status, 2);
    EXPECT_THAT(recorded.err, HasSubstr("cannot write the recording"));
}

}  // namespace
}  // namespace vq::test
