// The names of the driver's code sets, indexed by code, as the user writes
// them and the program shows them.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace vq::front {

using Names = std::span<const char *const>;
inline constexpr std::array<const char *, 7> kWaveNames = {"sine", "square", "ramp", "pulse", "noise", "arb", "dc"};
inline constexpr std::array<const char *, 2> kSwitchNames = {"off", "on"};
inline constexpr std::array<const char *, 3> kSourceNames = {"int", "ext", "man"};
inline constexpr std::array<const char *, 7> kModulationNames = {"off", "am", "dsbam", "ask", "fm", "fsk", "pm"};
inline constexpr std::array<const char *, 7> kShapeNames = {"sine",   "square", "triangle", "upramp",
                                                            "dnramp", "noise",  "arb"};
inline constexpr std::array<const char *, 2> kSweepModeNames = {"linear", "log"};
inline constexpr std::array<const char *, 2> kDirectionNames = {"up", "down"};
inline constexpr std::array<const char *, 2> kBurstNames = {"ncycle", "gated"};
inline constexpr std::array<const char *, 2> kPolarityNames = {"pos", "neg"};
inline constexpr std::array<const char *, 3> kEdgeNames = {"off", "rise", "fall"};
inline constexpr std::array<const char *, 2> kTriggerNames = {"sweep", "burst"};

// "sine, square, ramp".
std::string Listed(Names names);

// The name of `code`, "?" outside the set.
const char *NameOf(Names names, int code);

// Whether two texts are equal regardless of the case of ASCII letters,
// whatever the host's locale.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The code of the name `typed`, in any letter case; -1 when it names none.
int CodeOf(Names names, std::string_view typed);

}  // namespace vq::front
