/*
 * Reads the named settings of a modulation, sweep or burst command into the arguments of the
 * matching session API call, and writes the text that describes those settings. Each mode has a
 * table of its settings and an enum of their positions in it. The constructor of Given parses all
 * names and doubles in one pass against such a table; the Read functions then fetch the results by
 * position, with a default or an error for what is missing. Faults of form are thrown as
 * SettingError, so a Given that exists has been parsed completely. Apart from the channel number,
 * ranges are left to the session API.
 */
#include "settings.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "vq4210-4220-codes.h"
#include "vq42xx.h"

namespace vq::tango {
namespace {

// kReal and kWhole both take the next double and differ only when fetched, as RequiredWhole
// refuses fractions. kKeyword and kSwitch are written with '=' and yield a code.
enum class Kind { kReal, kWhole, kKeyword, kSwitch };

// A keyword setting names a code set of the session API, which gives its
// names and reads them (any case, and the older spellings); a switch takes
// the words of a boolean.
struct Setting {
    const char *name;
    Kind kind;
    // Read for keyword settings only, so the -1 of the other kinds never reaches the session API.
    int code_set = -1;
};

// Indexed by code, false 0 and true 1. Descriptions and error texts list just these two words,
// while the table below accepts more.
constexpr std::array<const char *, 2> kSwitchWords = {"false", "true"};
constexpr std::array<std::pair<std::string_view, int>, 6> kSwitchInputs = {
    {{"false", 0}, {"true", 1}, {"off", 0}, {"on", 1}, {"0", 0}, {"1", 1}}};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, independent of the locale; any other byte must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The words a keyword or switch setting takes, by code.
std::vector<std::string> WordsOf(const Setting &setting) {
    if (setting.kind == Kind::kSwitch) return {kSwitchWords.begin(), kSwitchWords.end()};
    return CodeNames(setting.code_set);
}

std::string Joined(const std::vector<std::string> &words, const char *separator) {
    std::string joined;
    // The separator is added only once there is text before it: "off" and "am" with "|" give
    // "off|am".
    for (const std::string &word : words) joined += (joined.empty() ? "" : separator) + word;
    return joined;
}

// "type=off|am|...": a keyword setting as it is written.
std::string Written(const Setting &setting) {
    if (setting.kind != Kind::kKeyword && setting.kind != Kind::kSwitch) return setting.name;
    // The switch of the sweep comes out as "trigger_output=false|true"; a numeric setting is just
    // its name.
    return std::string(setting.name) + "=" + Joined(WordsOf(setting), "|");
}

// "channel, type=off|am|..., frequency": the settings as they are written.
template <std::size_t N>
std::string Described(const std::array<Setting, N> &settings) {
    std::string described;
    for (const Setting &setting : settings) described += (described.empty() ? "" : ", ") + Written(setting);
    return described;
}

// What was given for the settings of one mode, by the settings' positions.
template <std::size_t N>
class Given {
public:
    // Keeps a reference to the table, which must outlive the object. Doubles go to the names
    // without '=' in their order, wherever the keywords stand: [1, 50] with "channel", "type=am",
    // "depth" gives channel 1 and depth 50.
    Given(const std::array<Setting, N> &settings, Names names, Values values) : settings_(settings) {
        std::size_t next_value = 0;
        for (const char *entry : names) {
            // A string_view must not be built from a null pointer, so a null entry becomes an
            // empty name, which IndexOf refuses as unknown.
            const std::string_view text = entry != nullptr ? entry : "";
            const std::size_t equals = text.find('=');
            // Without '=' `equals` is npos and substr takes the whole text. Only the first '='
            // splits, so "type=a=b" asks for the keyword "a=b".
            const std::size_t index = IndexOf(text.substr(0, equals));
            // The check goes by position, not spelling, so "channel" and "CHANNEL" are one setting
            // given twice.
            if (given_[index]) throw SettingError("SETTING_GIVEN_TWICE", Name(index) + " is given twice");
            given_[index] = true;
            if (equals != std::string_view::npos) {
                code_[index] = KeywordCode(index, text.substr(equals + 1));
                continue;
            }
            // Must come before a double is taken, or a bare keyword setting would use up the
            // number meant for the next name and shift all that follow.
            if (settings_[index].kind == Kind::kKeyword || settings_[index].kind == Kind::kSwitch) {
                throw SettingError("KEYWORD_EXPECTED", Name(index) + " takes a keyword: " + Written(settings_[index]));
            }
            if (next_value == values.size()) {
                throw SettingError("VALUE_MISSING", Name(index) +
                                                        " has no double: give one double for each "
                                                        "setting written without '='");
            }
            number_[index] = values[next_value++];
        }
        // Too few doubles has already thrown inside the loop, so here some are left over: three
        // doubles for two bare names are refused rather than one being dropped silently.
        if (next_value != values.size()) {
            throw SettingError("VALUE_MISSING", std::to_string(values.size()) + " doubles for " +
                                                    std::to_string(next_value) + " settings written without '='");
        }
    }

    // A real, NaN when it is not given.
    double Real(std::size_t index) const {
        // number_ holds 0.0 for a setting that was not given, which would look like a value the
        // user chose.
        return given_[index] ? number_[index] : std::numeric_limits<double>::quiet_NaN();
    }

    // The code of a keyword, the first of its set when it is not given.
    int Code(std::size_t index) const { return given_[index] ? code_[index] : 0; }

    // Unlike Code there is no fallback to 0, which would choose a kind of modulation or burst that
    // the user never named.
    int RequiredCode(std::size_t index) const {
        Require(index);
        return code_[index];
    }

    // A whole number that fits an int; it must be given.
    int RequiredWhole(std::size_t index) const {
        Require(index);
        const double value = number_[index];
        // Stated as a negated condition so that NaN, for which every comparison here is false, is
        // refused. Infinity equals its own truncation and is stopped by the bounds, which also
        // keep the cast below defined. 2.0 passes and 2.5 does not.
        if (!(value == std::trunc(value) && value >= std::numeric_limits<int>::min() &&
              value <= std::numeric_limits<int>::max())) {
            throw SettingError("NOT_A_WHOLE_NUMBER", Name(index) + " must be a whole number");
        }
        return static_cast<int>(value);
    }

private:
    std::string Name(std::size_t index) const { return settings_[index].name; }

    void Require(std::size_t index) const {
        if (!given_[index]) throw SettingError("SETTING_MISSING", Name(index) + " must be given");
    }

    std::size_t IndexOf(std::string_view name) const {
        for (std::size_t index = 0; index < N; ++index) {
            if (EqualsNoCase(name, settings_[index].name)) return index;
        }
        throw SettingError("UNKNOWN_SETTING", "\"" + std::string(name) + "\" is no setting here; the settings are " +
                                                  Described(settings_));
    }

    int KeywordCode(std::size_t index, std::string_view keyword) const {
        const Setting &setting = settings_[index];
        if (setting.kind == Kind::kSwitch) {
            for (const auto &[word, code] : kSwitchInputs) {
                if (EqualsNoCase(keyword, word)) return code;
            }
        } else if (setting.kind == Kind::kKeyword) {
            // The copy gives the API a terminated C string, which a string_view does not promise.
            // A negative code falls through to the unknown keyword error below.
            const int code = vq42xx_code_of(setting.code_set, std::string(keyword).c_str());
            if (code >= 0) return code;
        } else {
            // A number is never parsed from text: "depth=50" ends here, and the user must write
            // "depth" and put 50 among the doubles.
            throw SettingError("NUMBER_EXPECTED", Name(index) +
                                                      " takes a number: write its name without '=' and "
                                                      "give the number among the doubles");
        }
        throw SettingError("UNKNOWN_KEYWORD", Name(index) + ": \"" + std::string(keyword) + "\" is none of " +
                                                  Joined(WordsOf(setting), ", "));
    }

    const std::array<Setting, N> &settings_;
    // At each position the setting's kind decides whether number_ or code_ is filled; given_ tells
    // a zero that was given from one that was not.
    std::array<bool, N> given_{};
    std::array<double, N> number_{};
    std::array<int, N> code_{};
};

// Positions in the table below, whose rows must keep this order. It is a plain enum so that its
// values serve as array indices.
enum ModulationSetting { kModChannel, kType, kModFrequency, kDepth, kDeviation, kHop, kShape, kModSource };
constexpr std::array<Setting, 8> kModulationSettings = {{
    {"channel", Kind::kWhole},
    {"type", Kind::kKeyword, VQ42XX_CODES_MODULATION},
    {"frequency", Kind::kReal},
    {"depth", Kind::kReal},
    {"deviation", Kind::kReal},
    {"hop_frequency", Kind::kReal},
    {"shape", Kind::kKeyword, VQ42XX_CODES_SHAPE},
    {"source", Kind::kKeyword, VQ42XX_CODES_SOURCE},
}};

// The enums share one scope, so the channel and source entries carry their mode's name to stay
// distinct.
enum SweepSetting { kSweepChannel, kStart, kStop, kTime, kSweepSource, kTriggerOutput, kLaw, kDirection };
constexpr std::array<Setting, 8> kSweepSettings = {{
    {"channel", Kind::kWhole},
    {"start", Kind::kReal},
    {"stop", Kind::kReal},
    {"time", Kind::kReal},
    {"source", Kind::kKeyword, VQ42XX_CODES_SOURCE},
    {"trigger_output", Kind::kSwitch},
    {"law", Kind::kKeyword, VQ42XX_CODES_LAW},
    {"direction", Kind::kKeyword, VQ42XX_CODES_DIRECTION},
}};

enum BurstSetting { kBurstChannel, kKind, kPhase, kPeriod, kCycles, kBurstSource, kEdge, kPolarity };
constexpr std::array<Setting, 8> kBurstSettings = {{
    {"channel", Kind::kWhole},
    {"kind", Kind::kKeyword, VQ42XX_CODES_BURST_KIND},
    {"phase", Kind::kReal},
    {"period", Kind::kReal},
    {"cycles", Kind::kWhole},
    {"source", Kind::kKeyword, VQ42XX_CODES_SOURCE},
    {"edge", Kind::kKeyword, VQ42XX_CODES_EDGE},
    {"polarity", Kind::kKeyword, VQ42XX_CODES_POLARITY},
}};

}  // namespace

// The call's arg is the AM depth or the PM deviation, its second frequency
// the FM deviation or the FSK hop frequency.
ModulationCall ReadModulation(Names names, Values values) {
    const Given given(kModulationSettings, names, values);
    const int channel = DriverChannel(given.RequiredWhole(kModChannel));
    const int type = given.RequiredCode(kType);
    // The same position later picks both the value and the name in `arguments`, so a refusal names
    // the setting the user knows. Type am with depth 50 and no hop frequency gives arg 50 and
    // frequency_b NaN; fm puts the deviation in both places.
    const ModulationSetting arg = type == VQ4210_MOD_AM ? kDepth : kDeviation;
    const ModulationSetting frequency_b = type == VQ4210_MOD_FM ? kDeviation : kHop;
    return {channel,
            type,
            given.Real(arg),
            given.Real(kModFrequency),
            given.Real(frequency_b),
            given.Code(kShape),
            given.Code(kModSource),
            {"channel", "type", kModulationSettings[arg].name, "frequency", kModulationSettings[frequency_b].name,
             "shape", "source", ""}};
}

SweepCall ReadSweep(Names names, Values values) {
    const Given given(kSweepSettings, names, values);
    // A braced list is evaluated from left to right, so a missing or refused channel is reported
    // before anything else. No other sweep setting is required: without trigger_output its code is
    // 0, off.
    return {DriverChannel(given.RequiredWhole(kSweepChannel)),
            given.Real(kStart),
            given.Real(kStop),
            given.Real(kTime),
            given.Code(kSweepSource),
            given.Code(kTriggerOutput),
            given.Code(kLaw),
            given.Code(kDirection),
            {"channel", "start", "stop", "time", "source", "trigger_output", "law", "direction"}};
}

// The session API sends the cycles of an N-cycle burst unchecked, so they
// must be given; a gated burst does not send them.
BurstCall ReadBurst(Names names, Values values) {
    const Given given(kBurstSettings, names, values);
    const int channel = DriverChannel(given.RequiredWhole(kBurstChannel));
    const int kind = given.RequiredCode(kKind);
    // The values follow the order of BurstCall's members, not that of BurstSetting: source stands
    // before period here.
    return {channel,
            kind,
            given.Real(kPhase),
            given.Code(kBurstSource),
            given.Real(kPeriod),
            given.Code(kEdge),
            kind == VQ4210_BURST_NCYCLE ? given.RequiredWhole(kCycles) : 0,
            given.Code(kPolarity),
            {"channel", "kind", "phase", "source", "period", "edge", "polarity", ""}};
}

int DriverChannel(int channel) {
    // Checked before the subtraction, so that the message shows the number as the user counts and
    // a 0 does not go on as -1.
    if (channel != 1 && channel != 2) {
        throw SettingError(vq42xx_status_name(-1), "channel " + std::to_string(channel) + " refused: 1 or 2");
    }
    return channel - 1;
}

std::string ShortestText(double value) {
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room. to_chars writes no terminator, hence the string is
    // built up to written.ptr.
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), written.ptr};
}

std::vector<std::string> CodeNames(int code_set) {
    std::vector<std::string> names;
    const int count = vq42xx_code_count(code_set);
    for (int code = 0; code < count; ++code) {
        const char *name = vq42xx_code_name(code_set, code);
        // A code without a name keeps its place as an empty string, because callers take the index
        // for the code; skipping it would shift every later name.
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

// These descriptions come from the tables the parser uses, so a row added there is accepted and
// described alike.
std::string ModulationSettings() { return Described(kModulationSettings); }
std::string SweepSettings() { return Described(kSweepSettings); }
std::string BurstSettings() { return Described(kBurstSettings); }

}  // namespace vq::tango
