// The names people read and type for the codes of the driver's code sets,
// indexed by code: the session API's (vq42xx_code_name, vq42xx_code_of,
// which also take the spellings of 1.0), and the program's own few.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "vq42xx.h"

namespace vq::front {

// The names of a code set, indexed by code; for a set of the session API
// also its code set, whose 1.0 spellings input takes too.
class Names {
public:
    template <std::size_t N>
    constexpr Names(const std::array<const char *, N> &words) : words_(words) {}
    template <std::size_t N>
    constexpr Names(const char *const (&words)[N]) : words_(words) {}
    constexpr Names() = default;
    constexpr Names(std::span<const char *const> words, int code_set) : words_(words), code_set_(code_set) {}

    constexpr std::size_t size() const { return words_.size(); }
    constexpr auto begin() const { return words_.begin(); }
    constexpr auto end() const { return words_.end(); }
    constexpr const char *operator[](std::size_t code) const { return words_[code]; }
    constexpr int code_set() const { return code_set_; }  // -1 for the program's own

private:
    std::span<const char *const> words_;
    int code_set_ = -1;
};

// The names of `code_set` (a vq42xx_code_set) as the session API gives them,
// in code order, kept for the life of the process.
Names LibraryNames(int code_set);

inline const Names kWaveNames = LibraryNames(VQ42XX_CODES_WAVE);
inline const Names kSourceNames = LibraryNames(VQ42XX_CODES_SOURCE);
inline const Names kModulationNames = LibraryNames(VQ42XX_CODES_MODULATION);
inline const Names kShapeNames = LibraryNames(VQ42XX_CODES_SHAPE);
inline const Names kLawNames = LibraryNames(VQ42XX_CODES_LAW);
inline const Names kDirectionNames = LibraryNames(VQ42XX_CODES_DIRECTION);
inline const Names kBurstNames = LibraryNames(VQ42XX_CODES_BURST_KIND);
inline const Names kPolarityNames = LibraryNames(VQ42XX_CODES_POLARITY);
inline const Names kEdgeNames = LibraryNames(VQ42XX_CODES_EDGE);
inline const Names kModeStateNames = LibraryNames(VQ42XX_CODES_MODE_STATE);

// The program's own: an output's state, the modes a trigger fires.
inline constexpr std::array<const char *, 2> kSwitchNames = {"off", "on"};
inline constexpr std::array<const char *, 2> kTriggerNames = {"sweep", "burst"};

// "sine, square, ramp".
std::string Listed(Names names);

// The name of `code`, "?" outside the set.
const char *NameOf(Names names, int code);

// Whether two texts are equal regardless of the case of ASCII letters,
// whatever the host's locale.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The code of the name `typed` in any letter case (for a set of the session
// API also its 1.0 spelling); -1 when it names none.
int CodeOf(Names names, std::string_view typed);

}  // namespace vq::front
