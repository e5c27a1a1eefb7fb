// The arguments of the subcommands as the user gave them, and their
// conversion into the driver's values: quantities with SI prefixes, whole
// numbers and names of the driver's code sets.
#pragma once

#include <CLI/CLI.hpp>
#include <array>
#include <deque>
#include <span>
#include <string>

namespace vq::cli {

// One argument, as given or as its default.
struct Arg {
    std::string name;  // "--freq", or "channel" for a positional argument
    std::string text;  // what was given, or the default
    CLI::Option *option = nullptr;

    bool given() const { return option->count() > 0; }
    std::string shown() const { return name + " " + text; }  // "--freq 60M"
};

// The arguments of one run; they stay where they are while the run lasts.
class Args {
public:
    // A positional argument or an option ("--freq") of `command`: required
    // when `fallback` is null, else optional with that default ("": none).
    Arg &Add(CLI::App *command, const std::string &name, const std::string &help, const char *fallback = nullptr);

private:
    std::deque<Arg> args_;
};

// Names of the driver's code sets, indexed by code, as the user writes them.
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

// "sine, square, ramp".
std::string Listed(Names names);

// The name of `code`, "?" outside the set.
const char *NameOf(Names names, int code);

// The driver's channel, 0 or 1, for the user's 1 or 2; for any other -1,
// which the driver refuses.
constexpr int DriverChannel(int channel) { return channel == 1 || channel == 2 ? channel - 1 : -1; }

// The conversions; each throws a Refusal that names the argument and says why.
double Quantity(const Arg &arg, const char *unit);
int Integer(const Arg &arg);
int Choice(const Arg &arg, Names names);  // the code of the name, in any letter case

}  // namespace vq::cli
