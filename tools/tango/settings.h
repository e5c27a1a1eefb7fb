// The settings of the mode commands, given as Tango users give named values:
// a DevVarDoubleStringArray whose strings name the settings. A numeric
// setting is a bare name that takes the next of the doubles, in order; a
// keyword setting is written "name=keyword" and takes no double:
//   [[1, 50, 1000], ["channel", "depth", "frequency", "type=am", "shape=sine"]]
// Names are compared without regard to letter case; keywords are the session
// API's names of its code sets, read as it reads them (any case, the older
// spellings such as "ext" too), and trigger_output takes true/false, on/off
// or 1/0. The result
// is the arguments of the session API's operation; what it refuses there it
// refuses itself, so nothing is checked here but the form.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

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

// The channel a person counts, 1 or 2, as the session API counts it, from
// 0. Another is refused with the session API's name of a refused first
// argument (the channel is the first argument of every call), counted as a
// person counts. Throws SettingError.
int DriverChannel(int channel);

// A double as the shortest text that reads back as the same double.
std::string ShortestText(double value);

// The names of a code set of the session API, by code: the keywords of a
// setting, the labels of an enum attribute.
std::vector<std::string> CodeNames(int code_set);

// The names of the settings a command takes, for its description.
std::string ModulationSettings();
std::string SweepSettings();
std::string BurstSettings();

}  // namespace vq::tango
