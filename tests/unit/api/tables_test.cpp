// The shared tables of tests/data, which every front end runs through its own
// interface, checked against the library so that they cannot drift from it:
// the values refused and accepted with their codes and reasons, through the
// check without a session and through the session API's operations; volts to
// codes; the keys of a read-back per wave.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "data_tables.h"
#include "session_fixture.h"
#include "vq42xx.h"

namespace vq::test {
namespace {

using nlohmann::json;
using ::testing::IsEmpty;

// JSON has no NaN, so the tables spell it as the string "NaN", which becomes a quiet NaN here.
// Another string, or a null, reaches get<double>, which throws and so fails the test.
double Number(const json &value) {
    return value.is_string() && value == "NaN" ? std::numeric_limits<double>::quiet_NaN() : value.get<double>();
}

// The quantities by their names in the header, in the order of the enum.
int QuantityNamed(const std::string &name) {
    // A name's position is the value returned, so this list has to follow the enum:
    // VQ42XX_FREQUENCY gives 0, VQ42XX_AMPLITUDE 1 and VQ42XX_STORE 20.
    static const std::vector<std::string> names = {"VQ42XX_FREQUENCY",
                                                   "VQ42XX_AMPLITUDE",
                                                   "VQ42XX_OFFSET",
                                                   "VQ42XX_PHASE",
                                                   "VQ42XX_DUTY",
                                                   "VQ42XX_SYMMETRY",
                                                   "VQ42XX_DELAY",
                                                   "VQ42XX_STDEV",
                                                   "VQ42XX_MEAN",
                                                   "VQ42XX_MODULATION_DEPTH",
                                                   "VQ42XX_MODULATION_FREQUENCY",
                                                   "VQ42XX_FM_DEVIATION",
                                                   "VQ42XX_PM_DEVIATION",
                                                   "VQ42XX_HOP_FREQUENCY",
                                                   "VQ42XX_SWEEP_START",
                                                   "VQ42XX_SWEEP_STOP",
                                                   "VQ42XX_SWEEP_TIME",
                                                   "VQ42XX_BURST_PHASE",
                                                   "VQ42XX_BURST_PERIOD",
                                                   "VQ42XX_BURST_CYCLES",
                                                   "VQ42XX_STORE"};
    // Stops the build when the number of quantities changes, because the list above must then
    // change with it. A mere reordering of the enum gets past it.
    static_assert(VQ42XX_QUANTITY_COUNT == 21);
    const auto found = std::find(names.begin(), names.end(), name);
    // EXPECT lets the function go on, so an unknown name is reported and then returned as 21, one
    // past the last quantity.
    EXPECT_NE(found, names.end()) << name;
    return static_cast<int>(found - names.begin());
}

// Gives -1, for no wave, when the row has no "wave" member. Otherwise the row holds the wave's
// name and the library supplies its code.
int WaveOf(const json &row) {
    return row.contains("wave") ? vq42xx_code_of(VQ42XX_CODES_WAVE, row["wave"].get<std::string>().c_str()) : -1;
}

// Takes a whole refused entry as well as a bare accepted number, since dump() prints either as
// JSON.
std::string Described(const json &row, const json &value) {
    return row["quantity"].get<std::string>() + " " + row["model"].get<std::string>() + " " + value.dump();
}

// Takes the rows through vq42xx_range and vq42xx_check, which need a model name but no session.
// With 23 rows for 21 quantities at least one quantity has several rows, so the row's own model
// and wave go into the calls.
TEST(ChecksTable, EveryRowIsTheCheckWithoutASession) {
    const json table = DataTable("checks.json");
    ASSERT_EQ(table["quantities"].size(), 23u);
    for (const json &row : table["quantities"]) {
        const int quantity = QuantityNamed(row["quantity"]);
        const std::string model = row["model"];
        // The word struct is required: the function of the same name hides the type.
        struct vq42xx_range range {};
        // ASSERT rather than EXPECT, because the key compared next is only meaningful once the
        // range has been filled in.
        ASSERT_EQ(vq42xx_range(model.c_str(), quantity, WaveOf(row), &range), 0) << row["quantity"];
        EXPECT_EQ(row["key"], range.key);
        for (const json &refused : row["refused"]) {
            char reason[256];
            // The expected code belongs to the row as a whole, the expected reason to the single
            // value.
            EXPECT_EQ(
                vq42xx_check(model.c_str(), quantity, WaveOf(row), Number(refused["value"]), reason, sizeof reason),
                row["code"].get<int>())
                << Described(row, refused);
            EXPECT_EQ(refused["reason"], reason);
        }
        for (const json &accepted : row["accepted"]) {
            // An accepted value has no reason to report, so the call passes no buffer for one.
            EXPECT_EQ(vq42xx_check(model.c_str(), quantity, WaveOf(row), Number(accepted), nullptr, 0), 0)
                << Described(row, accepted);
        }
    }
}

class ChecksTableOnSessions : public SessionApi {};

using Setter = std::function<int(vq42xx_session, int wave, double value)>;

// The session operation that sets each quantity, the other arguments valid.
const std::map<std::string, Setter> &Setters() {
    // Static, so that the lambda for VQ42XX_STORE can use it without a capture and the data
    // outlives this call.
    static const std::vector<int> points(VQ4210_ARB_POINTS, 0);
    // Three pairs share one operation: duty and symmetry, amplitude and stdev, offset and mean.
    // Their entries are identical, so within a pair only the wave passed can tell the operation
    // which quantity is meant. In vq42xx_setModulation the AM depth and the PM deviation take the
    // same argument, while the FM deviation and the hop frequency take the one after the
    // modulation frequency. The fixed arguments have to stay valid, or a refusal could come from
    // them instead of from the value under test.
    static const std::map<std::string, Setter> setters = {
        {"VQ42XX_FREQUENCY", [](auto s, int, double v) { return vq42xx_MainFreq(s, 0, v); }},
        {"VQ42XX_AMPLITUDE", [](auto s, int w, double v) { return vq42xx_MainAmplitude(s, 0, w, v); }},
        {"VQ42XX_OFFSET", [](auto s, int w, double v) { return vq42xx_MainOffset(s, 0, w, v); }},
        {"VQ42XX_PHASE", [](auto s, int, double v) { return vq42xx_MainPhase(s, 0, v); }},
        {"VQ42XX_DUTY", [](auto s, int w, double v) { return vq42xx_MainSym(s, 0, w, v); }},
        {"VQ42XX_SYMMETRY", [](auto s, int w, double v) { return vq42xx_MainSym(s, 0, w, v); }},
        {"VQ42XX_DELAY", [](auto s, int, double v) { return vq42xx_set_delay(s, 0, v); }},
        {"VQ42XX_STDEV", [](auto s, int w, double v) { return vq42xx_MainAmplitude(s, 0, w, v); }},
        {"VQ42XX_MEAN", [](auto s, int w, double v) { return vq42xx_MainOffset(s, 0, w, v); }},
        {"VQ42XX_MODULATION_DEPTH",
         [](auto s, int, double v) { return vq42xx_setModulation(s, 0, VQ4210_MOD_AM, v, 100, 0, 0, 0); }},
        {"VQ42XX_MODULATION_FREQUENCY",
         [](auto s, int, double v) { return vq42xx_setModulation(s, 0, VQ4210_MOD_AM, 50, v, 0, 0, 0); }},
        {"VQ42XX_FM_DEVIATION",
         [](auto s, int, double v) { return vq42xx_setModulation(s, 0, VQ4210_MOD_FM, 0, 100, v, 0, 0); }},
        {"VQ42XX_PM_DEVIATION",
         [](auto s, int, double v) { return vq42xx_setModulation(s, 0, VQ4210_MOD_PM, v, 100, 0, 0, 0); }},
        {"VQ42XX_HOP_FREQUENCY",
         [](auto s, int, double v) { return vq42xx_setModulation(s, 0, VQ4210_MOD_FSK, 0, 100, v, 0, 0); }},
        {"VQ42XX_SWEEP_START", [](auto s, int, double v) { return vq42xx_setSweep(s, 0, v, 1e4, 1, 0, 0, 0, 0); }},
        {"VQ42XX_SWEEP_STOP", [](auto s, int, double v) { return vq42xx_setSweep(s, 0, 100, v, 1, 0, 0, 0, 0); }},
        {"VQ42XX_SWEEP_TIME", [](auto s, int, double v) { return vq42xx_setSweep(s, 0, 100, 1e4, v, 0, 0, 0, 0); }},
        {"VQ42XX_BURST_PHASE",
         [](auto s, int, double v) { return vq42xx_setBurst(s, 0, VQ4210_BURST_NCYCLE, v, 0, 0.01, 0, 1, 0); }},
        {"VQ42XX_BURST_PERIOD",
         [](auto s, int, double v) { return vq42xx_setBurst(s, 0, VQ4210_BURST_NCYCLE, 0, 0, v, 0, 1, 0); }},
        {"VQ42XX_BURST_CYCLES",
         [](auto s, int, double v) {
             // The cast drops a fraction and is undefined for NaN, so refused values pass through
             // ReachesTheOperation() before they get here.
             return vq42xx_setBurst(s, 0, VQ4210_BURST_NCYCLE, 0, 0, 0.01, 0, static_cast<int>(v), 0);
         }},
        {"VQ42XX_STORE",
         [](auto s, int, double v) { return vq42xx_ArbStores(s, static_cast<int>(v), "w", 1e3, 4, 0, points.data()); }},
    };
    return setters;
}

// What an operation taking an int is given: only whole values reach it.
bool ReachesTheOperation(const std::string &quantity, double value) {
    // For the two int quantities 2.5 is held back, as its floor is 2, and so is NaN, which does
    // not equal itself. The other quantities let both through.
    const bool whole = quantity == "VQ42XX_BURST_CYCLES" || quantity == "VQ42XX_STORE";
    return !whole || std::floor(value) == value;
}

// Repeats the refused and accepted values of the first test through the operations in Setters().
// On top of the code and reason it looks at the fake's writes: none after a refusal, at least one
// after a success.
TEST_F(ChecksTableOnSessions, TheSessionApiRefusesExactlyTheTablesValuesWithItsReasonAndSendsNothing) {
    const json table = DataTable("checks.json");
    for (const json &row : table["quantities"]) {
        const std::string quantity = row["quantity"];
        const auto setter = Setters().find(quantity);
        // Ends the test for a quantity that has no entry in Setters(), since the iterator is
        // dereferenced below.
        ASSERT_NE(setter, Setters().end()) << quantity;
        const vq42xx_session session = OpenModel(row["model"]);
        for (const json &refused : row["refused"]) {
            const double value = Number(refused["value"]);
            // Cast to int, 2.5 would arrive as 2 and be judged as a different value from the one
            // in the table.
            if (!ReachesTheOperation(quantity, value)) continue;
            EXPECT_EQ(setter->second(session, WaveOf(row), value), row["code"].get<int>()) << Described(row, refused);
            char reason[256];
            // The operation returns just a code, so the reason is asked of the session afterwards,
            // before another operation runs on it.
            vq42xx_refusal_text(session, row["code"], reason, sizeof reason);
            EXPECT_EQ(refused["reason"], reason);
            EXPECT_THAT(fake.Writes(), IsEmpty()) << Described(row, refused);
        }
        for (const json &accepted : row["accepted"]) {
            EXPECT_EQ(setter->second(session, WaveOf(row), Number(accepted)), VQ42XX_SUCCESS)
                << Described(row, accepted);
            // Success alone would also be returned by an operation that did nothing, so something
            // must have been written.
            EXPECT_FALSE(fake.Writes().empty()) << Described(row, accepted);
            // Without this the writes of an accepted value would still be there when the next row
            // checks that its refusals sent nothing.
            fake.ClearCalls();
        }
    }
}

// Converts the volts of a case and compares status, scale and codes with the table. A case that is
// refused is checked for its status and, where the table gives one, the index of the first bad
// value.
TEST(VoltsTable, EveryCaseIsWhatTheLibraryMakesOfIt) {
    const json table = DataTable("volts.json");
    ASSERT_EQ(table["points"], VQ4210_ARB_POINTS);
    for (const json &c : table["cases"]) {
        SCOPED_TRACE(c["about"].get<std::string>());
        std::vector<double> volts;
        for (const json &value : c["volts"]) volts.push_back(Number(value));
        // The conversion is told the number of volts but not the room for codes, so the vector has
        // the size of a full waveform.
        std::vector<int> codes(VQ4210_ARB_POINTS);
        size_t first_bad = 0;
        const int status = vq42xx_volts_to_codes(volts.data(), volts.size(), Number(c["amplitude"]),
                                                 Number(c["offset"]), codes.data(), &first_bad);
        ASSERT_EQ(status, c["status"].get<int>());
        if (c.contains("first_bad")) {
            EXPECT_EQ(first_bad, c["first_bad"].get<size_t>());
        }
        // A refused case has neither a scale nor codes to compare.
        if (status != 0) continue;
        // vq42xx_volts_scale takes these two by pointer and leaves its result in them, so they are
        // fresh copies of what the case asked for.
        double amplitude = Number(c["amplitude"]), offset = Number(c["offset"]);
        ASSERT_EQ(vq42xx_volts_scale(volts.data(), volts.size(), &amplitude, &offset), 0);
        EXPECT_DOUBLE_EQ(amplitude, c["scale"]["amplitude"].get<double>());
        EXPECT_DOUBLE_EQ(offset, c["scale"]["offset"].get<double>());
        // The indices are keys of a JSON object and therefore strings. A bad one makes at() throw
        // instead of reading past the end.
        for (const auto &[index, code] : c["codes_at"].items()) EXPECT_EQ(codes.at(std::stoul(index)), code) << index;
        // The two totals stand in for a full list of codes, but exchanging two points would not
        // change them, which is why codes_at pins some positions. The wide type matters: 16384
        // codes of -8192 have squares adding up to 2^40.
        long long sum = 0, squares = 0;
        for (const int code : codes) sum += code, squares += static_cast<long long>(code) * code;
        EXPECT_EQ(sum, c["codes_sum"].get<long long>());
        EXPECT_EQ(squares, c["codes_sum_of_squares"].get<long long>());
    }
}

// Rebuilds the key list and the settings mask of a wave from vq42xx_range, then compares the list
// with the table and the mask with vq42xx_wave_settings, so the three have to agree.
TEST(ReadbackKeysTable, EachWaveShowsTheSettingsTheLibraryGivesIt) {
    const json table = DataTable("readback_keys.json");
    EXPECT_EQ(table["always"], json({"channel", "wave", "output"}));
    // Equal counts mean that the table has no wave beyond those the loop looks up by name.
    ASSERT_EQ(table["waves"].size(), static_cast<size_t>(vq42xx_code_count(VQ42XX_CODES_WAVE)));
    for (int wave = 0; wave < vq42xx_code_count(VQ42XX_CODES_WAVE); ++wave) {
        const char *name = vq42xx_code_name(VQ42XX_CODES_WAVE, wave);
        SCOPED_TRACE(name);
        std::vector<std::string> keys;
        unsigned settings = 0;  // the VQ42XX_HAS_ bit of each, 1 << its quantity
        // Covers the first nine quantities, 0 to 8. Those after VQ42XX_MEAN are left out of the
        // keys and the mask.
        for (int quantity = VQ42XX_FREQUENCY; quantity <= VQ42XX_MEAN; ++quantity) {
            struct vq42xx_range range {};
            // A non-zero result is taken to mean that the wave lacks this quantity, so it adds
            // neither a key nor a bit.
            if (vq42xx_range(nullptr, quantity, wave, &range) != 0) continue;
            keys.push_back(range.key);
            // Amplitude, quantity 1, sets 0x2 and mean, quantity 8, sets 0x100.
            settings |= 1u << quantity;
        }
        // JSON arrays compare in order, so the table has to list its keys in the order of the
        // enum.
        EXPECT_EQ(table["waves"][name], json(keys));
        EXPECT_EQ(vq42xx_wave_settings(wave), settings);
    }
}

}  // namespace
}  // namespace vq::test
