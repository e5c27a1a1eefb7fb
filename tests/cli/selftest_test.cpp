// vq42xx selftest on the simulated instrument: it passes, leaves the outputs
// off, never sends more than the minimum amplitude unless --full is
// confirmed, and its recording replays cleanly; a replay whose read-back
// differs shows the mismatch and exits with 3.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "platform/timing.h"
#include "visa/recording.h"
#include "visa/sim_backend.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// The tests below meet three values of `status` besides the text: 0 when the self-test passed, 1
// when it was refused before anything was sent, 3 when a read-back differed.
struct Ran {
    int status;
    std::string out, err;
};

// `input` stands for what the user types, which the confirmation of --full reads; the other tests
// leave it empty.
Ran Program(const std::vector<std::string> &args, const std::string &input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = cli::Run(args, in, out, err);
    return {status, out.str(), err.str()};
}

// istreambuf_iterator takes the bytes as they are, white space included, and `{}` is its end. With
// binary mode the text can be edited and written back without other changes.
std::string Contents(const fs::path &path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The commands of the recording (its writes but queries), in order, the
// open's own left out.
std::vector<std::string> Commands(const fs::path &path) {
    visa::recording::Recording recording;
    std::string error;
    // An EXPECT, because an ASSERT returns without a value and so cannot stand in a function that
    // returns one.
    EXPECT_TRUE(visa::recording::Parse(Contents(path), recording, error)) << error;
    std::vector<std::string> writes;
    for (const auto &exchange : recording.exchanges) {
        // A query ends in "?" and the carriage return: "C1:OUTP?\r" is left out, "C1:OUTP OFF\r"
        // stays.
        if (exchange.direction == visa::recording::Direction::Write && !exchange.bytes.ends_with("?\r")) {
            writes.push_back(exchange.bytes);
        }
    }
    // Both get past the filter above, as neither ends in "?\r", and they come first. The erase
    // needs both to be there; after it, index 0 is the self-test's own first command.
    writes.erase(writes.begin(), writes.begin() + 2);  // the open's line feed and *IDN?
    return writes;
}

class SelfTest : public ::testing::Test {
protected:
    void SetUp() override {
        timing::SetDelayHandler([](double) {});
        Instrument().Reset();
        directory_ =
            fs::temp_directory_path() /
            ("vq42xx-selftest-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(directory_);
    }

    void TearDown() override {
        // Checked after every test, so an error the simulator noted fails even a test that looks
        // only at the program's output. Being an EXPECT, it lets the clean-up below run.
        EXPECT_THAT(Instrument().errors(), ::testing::IsEmpty());
        fs::remove_all(directory_);
        timing::SetDelayHandler(nullptr);
    }

    // The instrument that "@sim" opens in these tests, so they can look at its outputs and stores
    // once the program has returned.
    static sim::Instrument &Instrument() { return visa::SimulatedInstrument(sim::Model::VQ4220); }
    std::string Recording() const { return (directory_ / "selftest.jsonl").string(); }

    fs::path directory_;
};

TEST_F(SelfTest, PassesLeavesTheOutputsOffAndSendsTheMinimumAmplitudeAlone) {
    const Ran ran = Program({"--visa", "@sim", "selftest", "--record", Recording(), "--store", "7"});
    ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_THAT(ran.out, Not(HasSubstr("MISMATCH")));
    // The spacing is part of the check: a change to the table's column widths has to be made here
    // too.
    EXPECT_THAT(ran.out, HasSubstr("C2 symmetry           30 %           30 %                               pass"));
    EXPECT_THAT(ran.out, HasSubstr("store 7 recall        16384 samples  equal"));
    EXPECT_THAT(ran.out, HasSubstr("recording: " + Recording()));
    for (const int channel : {1, 2}) EXPECT_EQ(Instrument().channel(channel).output, "OFF");
    // User store 7 is the simulator's store 56, as the user stores follow on from 49: 49 + 7.
    EXPECT_EQ(Instrument().store(56).name, "selftest");

    const std::vector<std::string> writes = Commands(Recording());
    // Needed before the indexing below: with fewer than two writes, `writes.size() - 2` would wrap
    // round to a huge index.
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[0], "C1:OUTP OFF\r");
    EXPECT_EQ(writes[1], "C2:OUTP OFF\r");
    EXPECT_EQ(writes[writes.size() - 2], "C1:OUTP OFF\r");
    EXPECT_EQ(writes[writes.size() - 1], "C2:OUTP OFF\r");
    // The two spellings cannot match at the same place, since the comma must follow directly:
    // "AMPL,0.004000" fails the first alternative and fills group 2, "AMP,0.004000" fills group 1.
    // The loop therefore takes whichever group matched.
    const std::regex amplitude("AMP,([0-9.]+)|AMPL,([0-9.]+)");
    int amplitudes = 0;
    for (const std::string &write : writes) {
        for (std::sregex_iterator at(write.begin(), write.end(), amplitude), end; at != end; ++at, ++amplitudes) {
            EXPECT_EQ((*at)[1].matched ? (*at)[1].str() : (*at)[2].str(), "0.004000") << write;
        }
    }
    // Without this count the loop would also pass if the pattern matched nothing at all.
    EXPECT_EQ(amplitudes, 3) << "both channels' amplitude and the store's";
}

TEST_F(SelfTest, ItsRecordingReplaysCleanlyWithTheSameTable) {
    const Ran recorded = Program({"--visa", "@sim", "selftest", "--record", Recording()});
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    // The replayed run records too, into a second file, so that it does not write over the
    // recording it is reading.
    const Ran replayed =
        Program({"--visa", "@replay:" + Recording(), "selftest", "--record", (directory_ / "again.jsonl").string()});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.err, "");
    // The two runs name different recording files, so the comparison stops before that line.
    const auto table = [](const std::string &out) { return out.substr(0, out.find("recording: ")); };
    EXPECT_EQ(table(replayed.out), table(recorded.out));
}

TEST_F(SelfTest, AReadBackThatDiffersIsAMismatchAndTheOutputsStillGoOff) {
    ASSERT_EQ(Program({"--visa", "@sim", "selftest", "--record", Recording()}).status, 0);
    std::string text = Contents(Recording());
    // The unit marks this as the instrument's reply. Changing a command instead would make the
    // replay diverge, which ends with status 2 and not with a mismatch.
    const std::size_t reply = text.find("FRQ,1234.5HZ");
    ASSERT_NE(reply, std::string::npos);
    // Both texts are 12 characters long, so the rest of the recorded line stays as it was. The
    // program then reads 1.2 kHz where it had set 1.2345 kHz.
    text.replace(reply, 12, "FRQ,1200.0HZ");
    std::ofstream(Recording(), std::ios::binary | std::ios::trunc) << text;
    const Ran ran =
        Program({"--visa", "@replay:" + Recording(), "selftest", "--record", (directory_ / "again.jsonl").string()});
    EXPECT_EQ(ran.status, 3) << ran.err;
    EXPECT_THAT(ran.out, HasSubstr("C1 frequency          1.2345 kHz     1.2 kHz                            MISMATCH"));
    // This row comes from the end of the run: the self-test went on after the mismatch and still
    // switched the outputs off.
    EXPECT_THAT(ran.out, HasSubstr("outputs off last C2   off            off                                pass"));
}

TEST_F(SelfTest, FullRunsOnlyWhenConfirmed) {
    const Ran refused = Program({"--visa", "@sim", "selftest", "--full", "--record", Recording()}, "no\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, HasSubstr("the full self-test was not confirmed; nothing was sent"));
    // The missing file shows that the refusal comes before the recording is even created.
    EXPECT_FALSE(fs::exists(Recording()));

    const Ran full = Program({"--visa", "@sim", "selftest", "--full", "--record", Recording()}, "yes\n");
    EXPECT_EQ(full.status, 0) << full.err;
    EXPECT_THAT(full.out, HasSubstr("Type yes to go on: "));
    EXPECT_THAT(full.out, HasSubstr("C1 amplitude          5 Vpp"));
    // The full run uses 5 Vpp rather than the minimum amplitude, so the outputs being off
    // afterwards is checked here as well.
    EXPECT_EQ(Instrument().channel(2).output, "OFF");
}

// Store 11 is refused with status 1, and no recording file is left, just as when the confirmation
// is declined.
TEST_F(SelfTest, AStoreOutsideTheUserStoresIsRefusedBeforeAnythingIsSent) {
    const Ran ran = Program({"--visa", "@sim", "selftest", "--store", "11", "--record", Recording()});
    EXPECT_EQ(ran.status, 1);
    EXPECT_THAT(ran.err, HasSubstr("the user store"));
    EXPECT_FALSE(fs::exists(Recording()));
}

}  // namespace
}  // namespace vq::test
