#include "settings.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "code_names.h"
#include "vq4210-4220-codes.h"

namespace vq::tango {
namespace {

enum class Kind { kReal, kWhole, kKeyword };

struct Setting {
    const char *name;
    Kind kind;
    std::span<const char *const> keywords = {};
};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string Listed(std::span<const char *const> words) {
    std::string listed;
    for (const char *word : words) listed += (listed.empty() ? "" : ", ") + std::string(word);
    return listed;
}

// "type=off|am|...": a keyword setting as it is written.
std::string Written(const Setting &setting) {
    std::string written = setting.name;
    const char *separator = "=";
    for (const char *keyword : setting.keywords) {
        written += std::string(separator) + keyword;
        separator = "|";
    }
    return written;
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
    Given(const std::array<Setting, N> &settings, Names names, Values values) : settings_(settings) {
        std::size_t next_value = 0;
        for (const char *entry : names) {
            const std::string_view text = entry != nullptr ? entry : "";
            const std::size_t equals = text.find('=');
            const std::size_t index = IndexOf(text.substr(0, equals));
            if (given_[index]) throw SettingError("SETTING_GIVEN_TWICE", Name(index) + " is given twice");
            given_[index] = true;
            if (equals != std::string_view::npos) {
                code_[index] = KeywordCode(index, text.substr(equals + 1));
                continue;
            }
            if (settings_[index].kind == Kind::kKeyword) {
                throw SettingError("KEYWORD_EXPECTED", Name(index) + " takes a keyword: " + Written(settings_[index]));
            }
            if (next_value == values.size()) {
                throw SettingError("VALUE_MISSING", Name(index) +
                                                        " has no double: give one double for each "
                                                        "setting written without '='");
            }
            number_[index] = values[next_value++];
        }
        if (next_value != values.size()) {
            throw SettingError("VALUE_MISSING", std::to_string(values.size()) + " doubles for " +
                                                    std::to_string(next_value) + " settings written without '='");
        }
    }

    // A real, NaN when it is not given.
    double Real(std::size_t index) const {
        return given_[index] ? number_[index] : std::numeric_limits<double>::quiet_NaN();
    }

    // The code of a keyword, the first of its set when it is not given.
    int Code(std::size_t index) const { return given_[index] ? code_[index] : 0; }

    int RequiredCode(std::size_t index) const {
        Require(index);
        return code_[index];
    }

    // A whole number that fits an int; it must be given.
    int RequiredWhole(std::size_t index) const {
        Require(index);
        const double value = number_[index];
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
        if (setting.kind != Kind::kKeyword) {
            throw SettingError("NUMBER_EXPECTED", Name(index) +
                                                      " takes a number: write its name without '=' and "
                                                      "give the number among the doubles");
        }
        for (std::size_t code = 0; code < setting.keywords.size(); ++code) {
            if (EqualsNoCase(keyword, setting.keywords[code])) return static_cast<int>(code);
        }
        throw SettingError("UNKNOWN_KEYWORD",
                           Name(index) + ": \"" + std::string(keyword) + "\" is none of " + Listed(setting.keywords));
    }

    const std::array<Setting, N> &settings_;
    std::array<bool, N> given_{};
    std::array<double, N> number_{};
    std::array<int, N> code_{};
};

// The channel a person counts from 1 as the session API counts it, from 0.
int DriverChannel(int channel) { return channel - 1; }

enum ModulationSetting { kModChannel, kType, kModFrequency, kDepth, kDeviation, kHop, kShape, kModSource };
constexpr std::array<Setting, 8> kModulationSettings = {{
    {"channel", Kind::kWhole},
    {"type", Kind::kKeyword, names::kModulationType},
    {"frequency", Kind::kReal},
    {"depth", Kind::kReal},
    {"deviation", Kind::kReal},
    {"hop_frequency", Kind::kReal},
    {"shape", Kind::kKeyword, names::kModulationShape},
    {"source", Kind::kKeyword, names::kTriggerSource},
}};

enum SweepSetting { kSweepChannel, kStart, kStop, kTime, kSweepSource, kTriggerOutput, kLaw, kDirection };
constexpr std::array<Setting, 8> kSweepSettings = {{
    {"channel", Kind::kWhole},
    {"start", Kind::kReal},
    {"stop", Kind::kReal},
    {"time", Kind::kReal},
    {"source", Kind::kKeyword, names::kTriggerSource},
    {"trigger_output", Kind::kKeyword, names::kSwitchState},
    {"law", Kind::kKeyword, names::kSweepMode},
    {"direction", Kind::kKeyword, names::kSweepDirection},
}};

enum BurstSetting { kBurstChannel, kKind, kPhase, kPeriod, kCycles, kBurstSource, kEdge, kPolarity };
constexpr std::array<Setting, 8> kBurstSettings = {{
    {"channel", Kind::kWhole},
    {"kind", Kind::kKeyword, names::kBurstType},
    {"phase", Kind::kReal},
    {"period", Kind::kReal},
    {"cycles", Kind::kWhole},
    {"source", Kind::kKeyword, names::kTriggerSource},
    {"edge", Kind::kKeyword, names::kTriggerEdge},
    {"polarity", Kind::kKeyword, names::kBurstPolarity},
}};

}  // namespace

// The call's arg is the AM depth or the PM deviation, its second frequency
// the FM deviation or the FSK hop frequency.
ModulationCall ReadModulation(Names names, Values values) {
    const Given given(kModulationSettings, names, values);
    const int channel = DriverChannel(given.RequiredWhole(kModChannel));
    const int type = given.RequiredCode(kType);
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

std::string ModulationSettings() { return Described(kModulationSettings); }
std::string SweepSettings() { return Described(kSweepSettings); }
std::string BurstSettings() { return Described(kBurstSettings); }

}  // namespace vq::tango
