// The argument checks every operation runs before it composes anything, and
// the keywords its command takes.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

#include "platform/text.h"
#include "visa/visa.h"

namespace vq::core {

using visa::ViStatus;

// `code` when the value lies outside min..max (both inclusive), else 0.
ViStatus CheckIntRange(int value, int min, int max, ViStatus code);

// `code` when the value lies outside min..max (both inclusive) or is NaN,
// else 0.
ViStatus CheckRealRange(double value, double min, double max, ViStatus code);

// One argument check: an integer or a real range, bounds inclusive, or none
// at all, which takes no argument code.
class Check {
public:
    static constexpr Check Int(int value, int min, int max) { return Check(Kind::Int, value, min, max); }
    static constexpr Check Real(double value, double min, double max) { return Check(Kind::Real, value, min, max); }
    // A check decided by the caller: passes when `passes` holds.
    static constexpr Check Holds(bool passes) { return Int(passes ? 0 : 1, 0, 0); }
    // No check here, and no code: an argument only some callers check.
    static constexpr Check None() { return Check(Kind::None, 0, 0, 0); }

    bool present() const { return kind_ != Kind::None; }

    // `code` when the check fails, else 0.
    ViStatus Run(ViStatus code) const;

private:
    enum class Kind { Int, Real, None };
    constexpr Check(Kind kind, double value, double min, double max)
        : kind_(kind), value_(value), min_(min), max_(max) {}

    Kind kind_;
    double value_, min_, max_;  // an int converts exactly
};

// Runs the present ones of `checks` in order, the k-th with argument code -k,
// and stops at the first that fails. 0 when all passed, else that code.
ViStatus CheckArguments(std::initializer_list<Check> checks);

// The channel check that every channel-addressed operation runs first.
constexpr Check Channel(int channel) { return Check::Int(channel, 0, 1); }

// The number that commands carry for a channel, channel + 1. Defined for any
// int, so that it can be computed before the channel check runs.
constexpr int ChannelNumber(int channel) { return static_cast<int>(static_cast<unsigned>(channel) + 1u); }

// The keyword of `code` in `table`; null outside the table.
template <std::size_t N>
constexpr const char *Keyword(const std::array<const char *, N> &table, int code) {
    return code >= 0 && static_cast<std::size_t>(code) < N ? table[static_cast<std::size_t>(code)] : nullptr;
}

// Keyword tables shared by several subsystems, indexed by code.
inline constexpr std::array<const char *, 7> kWaveTypeKeywords = {"SINE",  "SQUARE", "RAMP", "PULSE",
                                                                  "NOISE", "ARB",    "DC"};
inline constexpr std::array<const char *, 2> kSwitchStateKeywords = {"OFF", "ON"};
inline constexpr std::array<const char *, 3> kTriggerSourceKeywords = {"INT", "EXT", "MAN"};

// The result of a call that makes several exchanges: the first VISA error
// among them (`earlier`), else the status that decides the call.
constexpr ViStatus FirstError(ViStatus earlier, ViStatus decisive) {
    return earlier < visa::VI_SUCCESS ? earlier : decisive;
}

}  // namespace vq::core
