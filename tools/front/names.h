// The names of the driver's code sets, indexed by code, as the user writes
// them and the program shows them.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vq::front {

// The names of a code set, indexed by code, and the spellings of 1.0 that
// input still takes for them (indexed alike; empty where there are none).
class Names {
public:
    template <std::size_t N>
    constexpr Names(const std::array<const char *, N> &words) : words_(words) {}
    template <std::size_t N>
    constexpr Names(const char *const (&words)[N]) : words_(words) {}
    template <std::size_t N>
    constexpr Names(const std::array<const char *, N> &words, const std::array<const char *, N> &aliases)
        : words_(words), aliases_(aliases) {}
    constexpr Names() = default;

    constexpr std::size_t size() const { return words_.size(); }
    constexpr auto begin() const { return words_.begin(); }
    constexpr auto end() const { return words_.end(); }
    constexpr const char *operator[](std::size_t code) const { return words_[code]; }
    constexpr std::span<const char *const> aliases() const { return aliases_; }

private:
    std::span<const char *const> words_;
    std::span<const char *const> aliases_;
};

inline constexpr std::array<const char *, 7> kWaveNames = {"sine", "square", "ramp", "pulse", "noise", "arb", "dc"};
inline constexpr std::array<const char *, 2> kSwitchNames = {"off", "on"};
inline constexpr std::array<const char *, 3> kSourceWords = {"internal", "external", "manual"};
inline constexpr std::array<const char *, 3> kSourceAliases = {"int", "ext", "man"};
inline constexpr Names kSourceNames{kSourceWords, kSourceAliases};
inline constexpr std::array<const char *, 7> kModulationNames = {"off", "am", "dsbam", "ask", "fm", "fsk", "pm"};
inline constexpr std::array<const char *, 7> kShapeNames = {"sine",   "square", "triangle", "upramp",
                                                            "dnramp", "noise",  "arb"};
inline constexpr std::array<const char *, 2> kLawNames = {"linear", "log"};
inline constexpr std::array<const char *, 2> kDirectionNames = {"up", "down"};
inline constexpr std::array<const char *, 2> kBurstNames = {"ncycle", "gated"};
inline constexpr std::array<const char *, 2> kPolarityWords = {"positive", "negative"};
inline constexpr std::array<const char *, 2> kPolarityAliases = {"pos", "neg"};
inline constexpr Names kPolarityNames{kPolarityWords, kPolarityAliases};
inline constexpr std::array<const char *, 3> kEdgeNames = {"off", "rise", "fall"};
inline constexpr std::array<const char *, 2> kTriggerNames = {"sweep", "burst"};

// "sine, square, ramp".
std::string Listed(Names names);

// The name of `code`, "?" outside the set.
const char *NameOf(Names names, int code);

// Whether two texts are equal regardless of the case of ASCII letters,
// whatever the host's locale.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The code of the name `typed`, or of its 1.0 spelling, in any letter case;
// -1 when it names none.
int CodeOf(Names names, std::string_view typed);

}  // namespace vq::front
