/*
 * Translates between the integer codes of the settings and their lower-case names, in both
 * directions. NamesOf picks a row of one constant table by code set, and the other functions work
 * on that row. A name's position in its array is its code, so reordering an array changes what its
 * names mean. Nothing here is modified at run time.
 */
#include "core/names.h"

#include <array>
#include <cstdio>

#include "platform/text.h"
#include "vq42xx.h"

namespace vq::core {
namespace {

constexpr std::array<const char *, 7> kWave = {"sine", "square", "ramp", "pulse", "noise", "arb", "dc"};
constexpr std::array<const char *, 7> kModulation = {"off", "am", "dsbam", "ask", "fm", "fsk", "pm"};
constexpr std::array<const char *, 7> kShape = {"sine", "square", "triangle", "upramp", "dnramp", "noise", "arb"};
constexpr std::array<const char *, 3> kSource = {"internal", "external", "manual"};
// Short forms are accepted on input only: NameOfCode and ListNames never give them.
constexpr std::array<NameAlias, 3> kSourceAliases = {{{"int", 0}, {"ext", 1}, {"man", 2}}};
constexpr std::array<const char *, 2> kLaw = {"linear", "log"};
constexpr std::array<const char *, 2> kDirection = {"up", "down"};
constexpr std::array<const char *, 2> kBurstKind = {"ncycle", "gated"};
constexpr std::array<const char *, 3> kEdge = {"off", "rise", "fall"};
constexpr std::array<const char *, 2> kPolarity = {"positive", "negative"};
constexpr std::array<NameAlias, 2> kPolarityAliases = {{{"pos", 0}, {"neg", 1}}};
constexpr std::array<const char *, 3> kModeState = {"unknown", "off", "on"};

// Indexed by vq42xx_code_set.
constexpr std::array<CodeNames, 10> kCodeSets = {{
    {kWave, {}},
    {kModulation, {}},
    {kShape, {}},
    {kSource, kSourceAliases},
    {kLaw, {}},
    {kDirection, {}},
    {kBurstKind, {}},
    {kEdge, {}},
    {kPolarity, kPolarityAliases},
    {kModeState, {}},
}};
static_assert(VQ42XX_CODES_MODE_STATE + 1 == kCodeSets.size());
// These catch a missing or extra name, not two swapped ones.
static_assert(kWave.size() == VQ4210_WAVE_DC + 1 && kModulation.size() == VQ4210_MOD_PM + 1 &&
              kShape.size() == VQ4210_SHAPE_ARB + 1 && kSource.size() == VQ4210_SOURCE_MAN + 1 &&
              kEdge.size() == VQ4210_EDGE_FALL + 1 && kPolarity.size() == VQ4210_POLARITY_NEG + 1);

}  // namespace

// Null for a set outside the table; the other functions take a reference, so test the result
// first.
const CodeNames *NamesOf(int code_set) {
    return code_set >= 0 && static_cast<std::size_t>(code_set) < kCodeSets.size()
               ? &kCodeSets[static_cast<std::size_t>(code_set)]
               : nullptr;
}

const char *NameOfCode(const CodeNames &set, int code) {
    return code >= 0 && static_cast<std::size_t>(code) < set.names.size() ? set.names[static_cast<std::size_t>(code)]
                                                                          : nullptr;
}

// Full names are tried before aliases: "EXT" matches no name of kSource, then the alias "ext",
// giving 1. Without a match the result is -1.
int CodeOfName(const CodeNames &set, std::string_view name) {
    for (std::size_t code = 0; code < set.names.size(); ++code) {
        if (text::EqualsNoCase(name, set.names[code])) return static_cast<int>(code);
    }
    for (const NameAlias &alias : set.aliases) {
        if (text::EqualsNoCase(name, alias.name)) return alias.code;
    }
    return -1;
}

// `target` must hold at least one byte, as the terminating zero is stored unconditionally.
void ListNames(const CodeNames &set, std::span<char> target) {
    std::size_t used = 0;
    target[0] = '\0';
    for (const char *name : set.names) {
        const int written =
            std::snprintf(target.data() + used, target.size() - used, "%s%s", used == 0 ? "" : ", ", name);
        // snprintf returns the length it needed, so a result that reaches the end means the text
        // was cut: with 8 bytes, kLaw leaves "linear,".
        if (written < 0 || used + static_cast<std::size_t>(written) >= target.size()) return;
        used += static_cast<std::size_t>(written);
    }
}

}  // namespace vq::core
