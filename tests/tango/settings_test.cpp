// The mode commands' settings as the server reads them into the session
// API's arguments: names with their doubles in order, keywords by name, the
// arguments a modulation type sends, and every malformed form refused.
#include "settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vq4210-4220-codes.h"

namespace vq::tango {
namespace {

// The two lists do not run in parallel: a name with '=' carries its own value, and each other name
// takes the next double. So "type=AM", "channel", "frequency" with {2, 1e3} means channel 2 and
// frequency 1000.
struct Given {
    std::vector<const char *> names;
    std::vector<double> values;
};

// Takes any of the Read... functions, so every test passes its settings through the same Names and
// Values wrappers.
template <typename Reader>
auto Read(Reader reader, const Given &given) {
    return reader(Names(given.names), Values(given.values));
}

TEST(TangoSettings, ModulationMapsDepthAndDeviationByType) {
    // Channel 2 becomes index 1. AM takes its depth of 50 as `arg`; the deviation of 7 is accepted
    // but not used, so frequency_b stays NaN, the mark of a number not given. `arguments` holds
    // the setting's name for each argument position, for use in messages.
    const ModulationCall am = Read(
        ReadModulation, {{"type=AM", "channel", "frequency", "depth", "deviation", "source=ext"}, {2, 1e3, 50, 7}});
    EXPECT_EQ(am.channel, 1);
    EXPECT_EQ(am.type, VQ4210_MOD_AM);
    EXPECT_EQ(am.arg, 50);
    EXPECT_EQ(am.frequency, 1e3);
    EXPECT_TRUE(std::isnan(am.frequency_b));
    EXPECT_EQ(am.shape, VQ4210_SHAPE_SINE);
    EXPECT_EQ(am.source, VQ4210_SOURCE_EXT);
    EXPECT_STREQ(am.arguments[2], "depth");
    EXPECT_STREQ(am.arguments[4], "hop_frequency");

    // For FM the deviation goes to frequency_b instead, and positions 2 and 4 both carry its name.
    // The settings come in another order here, which must not matter.
    const ModulationCall fm =
        Read(ReadModulation, {{"channel", "deviation", "depth", "type=fm", "shape=DnRamp"}, {1, 5e3, 50}});
    EXPECT_EQ(fm.frequency_b, 5e3);
    EXPECT_EQ(fm.shape, VQ4210_SHAPE_DNRAMP);
    EXPECT_STREQ(fm.arguments[2], "deviation");
    EXPECT_STREQ(fm.arguments[4], "deviation");

    // PM puts its deviation in `arg`, where AM has its depth, while FSK puts the hop frequency in
    // frequency_b, where FM has its deviation.
    const ModulationCall pm = Read(ReadModulation, {{"channel", "deviation", "type=pm"}, {1, 90}});
    EXPECT_EQ(pm.arg, 90);
    const ModulationCall fsk = Read(ReadModulation, {{"channel", "hop_frequency", "type=fsk"}, {1, 2e6}});
    EXPECT_EQ(fsk.frequency_b, 2e6);
}

TEST(TangoSettings, SweepAndBurstTakeEverySetting) {
    // Four names without '=' match the four doubles; the keywords between and after them take
    // none.
    const SweepCall sweep =
        Read(ReadSweep,
             {{"channel", "start", "stop", "time", "law=log", "direction=down", "source=man", "trigger_output=on"},
              {1, 10, 20, 0.5}});
    EXPECT_EQ(sweep.channel, 0);
    EXPECT_EQ(sweep.start, 10);
    EXPECT_EQ(sweep.stop, 20);
    EXPECT_EQ(sweep.time, 0.5);
    EXPECT_EQ(sweep.law, VQ4210_SWEEP_LOG);
    EXPECT_EQ(sweep.direction, VQ4210_SWEEP_DOWN);
    EXPECT_EQ(sweep.source, VQ4210_SOURCE_MAN);
    EXPECT_EQ(sweep.trigger_output, VQ4210_ON);

    // With the channel alone, the numbers are NaN and the keywords fall back to their defaults,
    // here linear and off.
    const SweepCall defaults = Read(ReadSweep, {{"channel"}, {2}});
    EXPECT_TRUE(std::isnan(defaults.start) && std::isnan(defaults.stop) && std::isnan(defaults.time));
    EXPECT_EQ(defaults.law, VQ4210_SWEEP_LINEAR);
    EXPECT_EQ(defaults.trigger_output, VQ4210_OFF);

    const BurstCall ncycle =
        Read(ReadBurst, {{"channel", "cycles", "period", "kind=ncycle", "edge=fall"}, {2, 7, 0.1}});
    EXPECT_EQ(ncycle.cycles, 7);
    EXPECT_EQ(ncycle.period, 0.1);
    EXPECT_TRUE(std::isnan(ncycle.phase));
    EXPECT_EQ(ncycle.edge, VQ4210_EDGE_FALL);
    // A gated burst sends no cycles, so none are needed.
    const BurstCall gated = Read(ReadBurst, {{"channel", "kind=gated", "polarity=neg"}, {1}});
    EXPECT_EQ(gated.kind, VQ4210_BURST_GATED);
    EXPECT_EQ(gated.polarity, VQ4210_POLARITY_NEG);
}

// `reason` must match exactly, `message` only as the beginning of the error's text.
struct Refused {
    Given given;
    const char *reason;
    const char *message;
};

TEST(TangoSettings, MalformedSettingsAreRefusedWithTheSettingNamed) {
    // Each row breaks one rule. Names are compared without regard to case, so "Channel" repeats
    // "channel"; 3e9 is whole but exceeds a 32-bit int; a null name reads as an empty one.
    // Channels 0 and 3 are well formed and fail only on their range, hence the separate reason
    // ARGUMENT_1.
    const std::vector<Refused> cases = {
        {{{"channel", "type=am", "depth"}, {1}}, "VALUE_MISSING", "depth has no double"},
        {{{"channel", "type=am"}, {1, 2}}, "VALUE_MISSING", "2 doubles for 1 settings written without '='"},
        {{{"channel", "type=am", "type=fm"}, {1}}, "SETTING_GIVEN_TWICE", "type is given twice"},
        {{{"channel", "Channel", "type=am"}, {1, 2}}, "SETTING_GIVEN_TWICE", "channel is given twice"},
        {{{"channel", "type=qam"}, {1}},
         "UNKNOWN_KEYWORD",
         "type: \"qam\" is none of off, am, dsbam, ask, fm, fsk, pm"},
        {{{"channel", "type"}, {1, 1}}, "KEYWORD_EXPECTED", "type takes a keyword: type=off|am|dsbam|ask|fm|fsk|pm"},
        {{{"channel=1", "type=am"}, {}}, "NUMBER_EXPECTED", "channel takes a number"},
        {{{"channel", "type=am", "gain"}, {1, 3}}, "UNKNOWN_SETTING", "\"gain\" is no setting here"},
        {{{"type=am"}, {}}, "SETTING_MISSING", "channel must be given"},
        {{{"channel"}, {1}}, "SETTING_MISSING", "type must be given"},
        {{{"channel", "type=am"}, {2.5}}, "NOT_A_WHOLE_NUMBER", "channel must be a whole number"},
        {{{"channel", "type=am"}, {NAN}}, "NOT_A_WHOLE_NUMBER", "channel must be a whole number"},
        {{{"channel", "type=am"}, {3e9}}, "NOT_A_WHOLE_NUMBER", "channel must be a whole number"},
        {{{nullptr, "type=am"}, {1}}, "UNKNOWN_SETTING", "\"\" is no setting here"},
        {{{"channel", "type=am"}, {3}}, "ARGUMENT_1", "channel 3 refused: 1 or 2"},
        {{{"channel", "type=am"}, {0}}, "ARGUMENT_1", "channel 0 refused: 1 or 2"},
    };
    for (const Refused &refused : cases) {
        try {
            Read(ReadModulation, refused.given);
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test through GoogleTest.
            ADD_FAILURE() << "accepted: " << refused.message;
        } catch (const SettingError &error) {
            EXPECT_STREQ(error.reason(), refused.reason) << refused.message;
            // rfind with position 0 can match only at the start, so this is a prefix test and the
            // text may go on after it.
            EXPECT_EQ(std::string(error.what()).rfind(refused.message, 0), 0u) << error.what();
        }
    }
    try {
        Read(ReadBurst, {{"channel", "kind=ncycle", "cycles"}, {1, 2.5}});
        ADD_FAILURE() << "fractional cycles accepted";
    } catch (const SettingError &error) {
        EXPECT_STREQ(error.what(), "cycles must be a whole number");
    }
    // An N-cycle burst without cycles is refused, whereas the gated one in the test above is
    // accepted without them.
    EXPECT_THROW(Read(ReadBurst, {{"channel", "kind=ncycle"}, {1}}), SettingError);
}

// Keywords are the session API's names in any case, with the older
// spellings; trigger_output is a boolean.
TEST(TangoSettings, KeywordsTakeTheLibrarysNamesAndAliases) {
    struct Case {
        const char *source;
        const char *trigger_output;
        int source_code;
        int trigger_code;
    };
    // The rows mix long and short names, upper and lower case, and the boolean forms true, off, 1
    // and FALSE.
    for (const Case &c : std::vector<Case>{{"source=internal", "trigger_output=true", VQ4210_SOURCE_INT, VQ4210_ON},
                                           {"source=EXT", "trigger_output=off", VQ4210_SOURCE_EXT, VQ4210_OFF},
                                           {"source=Manual", "trigger_output=1", VQ4210_SOURCE_MAN, VQ4210_ON},
                                           {"source=man", "trigger_output=FALSE", VQ4210_SOURCE_MAN, VQ4210_OFF}}) {
        const SweepCall sweep = Read(ReadSweep, {{"channel", c.source, c.trigger_output}, {1}});
        EXPECT_EQ(sweep.source, c.source_code) << c.source;
        EXPECT_EQ(sweep.trigger_output, c.trigger_code) << c.trigger_output;
    }
    EXPECT_EQ(Read(ReadBurst, {{"channel", "kind=gated", "polarity=negative"}, {1}}).polarity, VQ4210_POLARITY_NEG);
    EXPECT_EQ(Read(ReadBurst, {{"channel", "kind=GATED", "polarity=pos"}, {1}}).polarity, VQ4210_POLARITY_POS);
    EXPECT_THROW(Read(ReadSweep, {{"channel", "trigger_output=maybe"}, {1}}), SettingError);
}

// The texts are compared whole, so a new keyword or a changed order must be entered here too. They
// list the long names only, although short ones such as ext, man and neg are accepted as well.
TEST(TangoSettings, DescriptionsListEveryKeyword) {
    EXPECT_EQ(SweepSettings(),
              "channel, start, stop, time, source=internal|external|manual, trigger_output=false|true, "
              "law=linear|log, direction=up|down");
    EXPECT_EQ(BurstSettings(),
              "channel, kind=ncycle|gated, phase, period, cycles, source=internal|external|manual, "
              "edge=off|rise|fall, polarity=positive|negative");
}

}  // namespace
}  // namespace vq::tango
