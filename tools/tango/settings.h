// The settings of the mode commands, given as Tango users give named values:
// a DevVarDoubleStringArray whose strings name the settings. A numeric
// setting is a bare name that takes the next of the doubles, in order; a
// keyword setting is written "name=keyword" and takes no double:
//   [[1, 50, 1000], ["channel", "depth", "frequency", "type=am", "shape=sine"]]
// Names and keywords are compared without regard to letter case. The result
// is the arguments of the session API's operation; what it refuses there it
// refuses itself, so nothing is checked here but the form.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>

namespace vq::tango {

// The settings given cannot make a call: the reason names the fault, the
// message the setting.
class SettingError : public std::runtime_error {
public:
    SettingError(const char *reason, const std::string &message) : std::runtime_error(message), reason_(reason) {}
    const char *reason() const { return reason_; }

private:
    const char *reason_;
};

// The names of a call's arguments after the session, by position, for the
// argument code -k that refuses the k-th.
using ArgumentNames = std::array<const char *, 8>;

struct ModulationCall {
    int channel, type;
    double arg, frequency, frequency_b;
    int shape, source;
    ArgumentNames arguments;
};

struct SweepCall {
    int channel;
    double start, stop, time;
    int source, trigger_output, law, direction;
    ArgumentNames arguments;
};

struct BurstCall {
    int channel, kind;
    double phase;
    int source;
    double period;
    int edge, cycles, polarity;
    ArgumentNames arguments;
};

using Names = std::span<const char *const>;
using Values = std::span<const double>;

// Each reads the settings of its mode: `channel` (1 or 2), the keyword that
// names the mode's kind (modulation `type`, burst `kind`) and, for an N-cycle
// burst, `cycles` must be given. A real not given is NaN, which the session
// API refuses where the call sends it; a keyword not given is the first of
// its set. Throws SettingError.
ModulationCall ReadModulation(Names names, Values values);
SweepCall ReadSweep(Names names, Values values);
BurstCall ReadBurst(Names names, Values values);

// The names of the settings a command takes, for its description.
std::string ModulationSettings();
std::string SweepSettings();
std::string BurstSettings();

}  // namespace vq::tango
