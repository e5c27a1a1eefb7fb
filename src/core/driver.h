// The driver's spine, shared by every exported function: the driver-wide
// state, the argument checks, the command sender and the shared keyword tables.
#pragma once

#include <array>
#include <initializer_list>

#include "platform/memory.h"
#include "platform/text.h"
#include "visa/visa.h"
#include "vq4210-4220.h"

namespace vq::core {

using visa::ViSession;
using visa::ViStatus;

// Driver-wide state, zero at load; single caller thread, no locking.
extern ViStatus lastStatus;     // the status of the last exported call
extern ViSession defaultRM;     // the resource manager session
extern ViSession instrSession;  // the instrument session
extern double maxFrequency;     // the frequency ceiling of the identified model, hertz

// 0 when min <= value <= max; else stores `code` in lastStatus and returns -1.
int CheckIntRange(int value, int min, int max, ViStatus code);

// 0 when min <= value <= max; else (NaN included) stores `code` in lastStatus
// and returns -1.
int CheckRealRange(double value, double min, double max, ViStatus code);

// Hands the bytes of `text` up to its zero to one VISA write on instrSession
// and returns that write's status; lastStatus is not touched.
ViStatus WriteCommand(const char *text);

// One argument check: an integer or a real range, bounds inclusive.
class Check {
public:
    static constexpr Check Int(int value, int min, int max) { return Check(value, min, max, false); }
    static constexpr Check Real(double value, double min, double max) { return Check(value, min, max, true); }
    // A check decided by the caller: passes when `passes` holds.
    static constexpr Check Holds(bool passes) { return Int(passes ? 0 : 1, 0, 0); }

    // Runs CheckIntRange or CheckRealRange with `code`.
    int Run(ViStatus code) const;

private:
    constexpr Check(double value, double min, double max, bool real)
        : value_(value), min_(min), max_(max), real_(real) {}

    double value_, min_, max_;  // an int converts exactly
    bool real_;
};

// The channel check that every channel-addressed function runs first.
constexpr Check Channel(int channel) { return Check::Int(channel, 0, 1); }

// Runs `checks` in order, the k-th with argument code -k, stopping at the
// first that fails. True when all passed; else lastStatus holds the code.
bool CheckArguments(std::initializer_list<Check> checks);

// The number that commands carry for a channel, channel + 1. Defined for any
// int, so that it can be computed before the channel check runs.
constexpr int ChannelNumber(int channel) { return static_cast<int>(static_cast<unsigned>(channel) + 1u); }

// A command text, built in one or more pieces with text::Fmt. Sized for the
// longest command: under 200 bytes of literal text and keywords and at most
// five reals, each of at most text::kMaxRealChars.
class Command {
public:
    static constexpr int kCapacity = 200 + 5 * text::kMaxRealChars;

    Command() { text_[0] = '\0'; }

    // Formats `tmpl` into the text; to append, open the template with %s and
    // pass text() as its value. A piece that does not compose makes the whole
    // command unsendable.
    void Format(const char *tmpl, std::initializer_list<text::FmtArg> values);

    const char *text() const { return text_; }

    // Sends the text with WriteCommand and stores the status in lastStatus. A
    // command that did not compose sends nothing and stores
    // VI_ERROR_INV_PARAMETER. Returns lastStatus.
    ViStatus Send() const;

private:
    char text_[kCapacity];
    bool composed_ = true;
};

// The common pattern of a function that sends one command: runs the checks,
// then composes `tmpl` with `values` and sends it. Returns lastStatus.
ViStatus SendChecked(std::initializer_list<Check> checks, const char *tmpl, std::initializer_list<text::FmtArg> values);

// The result of a call that makes several exchanges: the first VISA error
// among them (`earlier`), else the status that decides the call.
constexpr ViStatus FirstError(ViStatus earlier, ViStatus decisive) {
    return earlier < visa::VI_SUCCESS ? earlier : decisive;
}

// The most bytes of one reply read beyond its first read.
constexpr std::size_t kMaxReadOnBytes = 1u << 20;

// After a query's first read, `first_read` its status: when that read filled
// its count, reads the rest of the reply on instrSession until a read ends it
// or kMaxReadOnBytes more have been read, so that the next query meets its own
// reply. The bytes go into `kept` from `length` on, growing it (`length`
// counts them), or are dropped when `kept` is null. Returns the first error of
// these reads (VI_ERROR_ALLOC when `kept` cannot grow), else VI_SUCCESS.
ViStatus ReadRestOfReply(ViStatus first_read, memory::Block *kept, std::size_t &length);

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

}  // namespace vq::core
