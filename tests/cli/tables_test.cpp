// The shared tables of tests/data run through the program: it refuses
// exactly the values the session API refuses, with its argument code and
// refusal text, and accepts the others; it scales volts to the library's
// codes; its read-back shows the keys of each wave.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "data_tables.h"
#include "platform/timing.h"
#include "visa/sim_backend.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

using nlohmann::json;

// With --json a refusal reaches `err` as a JSON object, which the first test parses.
struct Result {
    int status;
    std::string out, err;
};

// Takes `args` by value because it puts the --visa option in front, ahead of the subcommand; the
// caller's vector stays as it was and can be used in failure messages.
Result RunProgram(std::vector<std::string> args, const std::string &visa) {
    args.insert(args.begin(), {"--visa", visa});
    std::istringstream in;
    std::ostringstream out, err;
    const int status = cli::Run(args, in, out, err);
    return {status, out.str(), err.str()};
}

class CliTables : public ::testing::Test {
protected:
    void SetUp() override {
        timing::SetDelayHandler([](double) {});
        // The rows of checks.json name their model and open it as "@sim:" plus that name, so both
        // instruments start from a reset.
        for (const sim::Model model : {sim::Model::VQ4220, sim::Model::VQ4210})
            visa::SimulatedInstrument(model).Reset();
        codes_ = (std::filesystem::temp_directory_path() /
                  ("vq42xx_tables_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                     .string();
        // A small valid samples file for the rows that test the store number: an upload refused
        // there is refused for its store and not for its contents.
        std::ofstream(codes_) << "0\n100\n";
    }
    void TearDown() override {
        std::filesystem::remove(codes_);
        timing::SetDelayHandler(nullptr);
    }

    // The command line that gives `value` to the row's setting.
    std::vector<std::string> Command(const json &row, const std::string &value) const {
        std::string option = "--" + row["key"].get<std::string>();
        // Table keys use underscores where the options use hyphens. The value is then joined on
        // with "=", which keeps a negative number inside the same argument as its option.
        std::replace(option.begin(), option.end(), '_', '-');
        // "wave", "modulation am", "sweep", "burst ncycle", "store".
        const std::string setting = row["setting"], given = option + "=" + value;
        // Splits at the first space: "burst ncycle" gives kind "burst" and type "ncycle". For
        // "sweep" find returns npos, so kind is the whole text and type is empty.
        const std::string kind = setting.substr(0, setting.find(' '));
        const std::string type = setting.find(' ') == std::string::npos ? "" : setting.substr(setting.find(' ') + 1);
        if (kind == "wave") return {"setup", "1", "--wave", row["wave"], given};
        if (kind == "modulation" || kind == "burst") return {kind, "1", type, given};
        if (kind == "sweep") return {"sweep", "1", given};
        // What is left is the store, whose value is a positional argument; the option built above
        // goes unused here.
        return {"arb", "upload", value, codes_};
    }

    std::string codes_;
};

// NaN and a fraction for a count are refused by the program's own reading of
// the text, before any check: refused, but in its words.
bool ReadAsANumber(const json &row, const json &value) {
    // JSON has no NaN, so the tables hold it as a string.
    if (value.is_string()) return false;
    const std::string key = row["key"];
    // Only the two counts have to be whole: cycles of 2.5 differ from their floor, 2, and give
    // false, while 3.0 gives true. A fraction for another key is an ordinary number.
    return !((key == "cycles" || key == "store") && value.get<double>() != std::floor(value.get<double>()));
}

TEST_F(CliTables, RefusesWhatTheSessionApiRefusesWithItsCodeAndText) {
    const json table = DataTable("checks.json");
    // An empty table would let the loops below pass without running the program once.
    ASSERT_FALSE(table["quantities"].empty());
    for (const json &row : table["quantities"]) {
        const std::string visa = "@sim:" + row["model"].get<std::string>();
        for (const json &refused : row["refused"]) {
            const json &value = refused["value"];
            // dump() would leave the quotes round a string, and the program would be given "NaN"
            // with them; get() yields the bare text.
            const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            std::vector<std::string> args = Command(row, text);
            args.push_back("--json");
            const Result result = RunProgram(args, visa);
            EXPECT_EQ(result.status, 1) << args[0] << " " << args.back() << " " << text;
            // For these values only the exit status is compared, as the wording and code of the
            // refusal are the program's own.
            if (!ReadAsANumber(row, value)) continue;
            // The `false` turns exceptions off: text that is not JSON gives a discarded value,
            // which the ASSERT below reports together with what the program printed.
            const json error = json::parse(result.err, nullptr, false);
            ASSERT_TRUE(error.is_object()) << result.err;
            EXPECT_EQ(error["error"], refused["reason"]) << row["quantity"] << " " << text;
            EXPECT_EQ(error["status"], row["code"]) << row["quantity"] << " " << text;
        }
        // The simulator is not reset between rows, so each accepted value is applied on top of
        // what earlier rows left set.
        for (const json &accepted : row["accepted"]) {
            const std::vector<std::string> args = Command(row, accepted.dump());
            const Result result = RunProgram(args, visa);
            EXPECT_EQ(result.status, 0) << row["quantity"] << " " << accepted.dump() << ": " << result.err;
        }
    }
}

TEST_F(CliTables, UploadsVoltsAsTheLibraryScalesThem) {
    const json table = DataTable("volts.json");
    std::size_t compared = 0;
    for (const json &c : table["cases"]) {
        if (c["amplitude"].is_string() || c["offset"].is_string()) continue;  // NaN: the program takes a scale
        std::ostringstream file;
        // One value to a line, so that an index in the table maps to a line number in the
        // program's message.
        for (const json &volts : c["volts"]) file << volts.dump() << '\n';
        const std::string path = codes_ + ".volts";
        std::ofstream(path) << file.str();
        const Result result = RunProgram({"arb", "upload", "1", path, "--volts", "--amplitude=" + c["amplitude"].dump(),
                                          "--offset=" + c["offset"].dump()},
                                         "@sim");
        std::filesystem::remove(path);
        const std::string about = c["about"];
        if (c["status"] != 0) {
            EXPECT_EQ(result.status, 1) << about;
            if (c["status"] == -1) {
                const std::string line = "line " + std::to_string(c["first_bad"].get<int>() + 1) + ": ";
                EXPECT_THAT(result.err, ::testing::HasSubstr(line)) << about;
                EXPECT_THAT(result.err, ::testing::HasSubstr("outside the store's range")) << about;
            }
            continue;
        }
        ASSERT_EQ(result.status, 0) << about << ": " << result.err;
        // Upload to user store 1 lands in the simulator's store 50.
        const auto &samples = visa::SimulatedInstrument(sim::Model::VQ4220).store(50).samples;
        std::vector<int> codes;
        // The simulator keeps 14-bit two's complement words, and this restores the sign: 0x1FFF
        // stays 8191, 0x2000 becomes 8192 - 16384 = -8192, and 0x3FFF becomes -1.
        for (const int sample : samples) codes.push_back(sample >= 0x2000 ? sample - 0x4000 : sample);
        // The keys of a JSON object are strings, hence the stoul. These spot checks tie codes to
        // their positions, which the sums below cannot do.
        for (const auto &[index, code] : c["codes_at"].items()) {
            EXPECT_EQ(codes[std::stoul(index)], code.get<int>()) << about << " at " << index;
        }
        // The two sums cover all the samples without listing them in the table. They need 64 bits:
        // 16384 samples of -8192 have squares adding up to 2 to the power 40.
        long long sum = 0, squares = 0;
        for (const int code : codes) {
            sum += code;
            squares += static_cast<long long>(code) * code;
        }
        EXPECT_EQ(sum, c["codes_sum"].get<long long>()) << about;
        EXPECT_EQ(squares, c["codes_sum_of_squares"].get<long long>()) << about;
        ++compared;
    }
    // Fails if every case was skipped or refused, when no scaled code would have been compared.
    EXPECT_GT(compared, 0u);
}

TEST_F(CliTables, ShowsTheKeysOfEachWave) {
    const json table = DataTable("readback_keys.json");
    for (const auto &[wave, keys] : table["waves"].items()) {
        ASSERT_EQ(RunProgram({"setup", "1", "--wave", wave}, "@sim").status, 0) << wave;
        // show prints an array with an element for each channel shown; here that is channel 1
        // alone. Output that is not JSON makes parse throw, which fails the test.
        const json shown = json::parse(RunProgram({"show", "1", "--json"}, "@sim").out)[0];
        std::vector<std::string> expected = table["always"];
        expected.insert(expected.end(), keys.begin(), keys.end());
        expected.push_back("modes");  // the modes as sent, beside the read-back
        std::vector<std::string> got;
        for (const auto &[key, value] : shown.items()) got.push_back(key);
        // Both lists are sorted because the order of the keys is not under test. Duplicates are
        // kept, so a key listed both under "always" and for the wave would fail the comparison.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << wave;
    }
}

}  // namespace
}  // namespace vq::test
