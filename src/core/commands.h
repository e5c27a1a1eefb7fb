// Every text the driver sends to the instrument, one template per command,
// grouped by header, and the command text composed from them. In the templates %i is an integer (the channel number,
// channel + 1, first), %f a real and %s a keyword or, where a command is built
// in pieces, the text built so far; \r ends a command.
#pragma once

#include <initializer_list>

#include "platform/text.h"

namespace vq::commands {

// Identification: a lone line feed first, then the common query.
inline constexpr char kLineFeed[] = "\n";
inline constexpr char kIdentify[] = "*IDN?\n";
// The resource expression of the instruments: USB, manufacturer id 0xF4ED.
inline constexpr char kResourceExpression[] = "USB?*INSTR{VI_ATTR_MANF_ID == %s}";
inline constexpr char kManufacturerId[] = "0xF4ED";

// BSWV, the basic waveform. One setting: the type, or a key (FRQ, AMP, STDEV,
// OFST, MEAN, DUTY, SYM, PHSE, DLY) and its value.
inline constexpr char kWaveType[] = "C%i:BSWV WVTP,%s\r";
inline constexpr char kBasicValue[] = "C%i:BSWV %s,%f\r";
// The complete setup in one text: the type, then key and value pairs; the
// duty cycle or symmetry, where the type has one, ends it with \r.
inline constexpr char kSetupType[] = "C%i:BSWV WVTP,%s";
inline constexpr char kSetupValue[] = "%s,%s,%f";
inline constexpr char kSetupLastValue[] = "%s,%s,%f\r";
inline constexpr char kBasicQuery[] = "C%i:BSWV?\r";

// OUTP, the output switch.
inline constexpr char kOutput[] = "C%i:OUTP %s\r";
inline constexpr char kOutputQuery[] = "C%i:OUTP?\r";

// MDWV, modulation: the state, then the parameters of one type, each type
// with its fields in its own order.
inline constexpr char kModulationState[] = "C%i:MDWV STATE,%s\r";
inline constexpr char kAm[] = "C%i:MDWV %s,DEPTH,%f,FRQ,%f,MDSP,%s,SRC,%s\r";
inline constexpr char kDsbAm[] = "C%i:MDWV %s,FRQ,%f,MDSP,%s,SRC,%s\r";
inline constexpr char kAsk[] = "C%i:MDWV %s,KFRQ,%f,SRC,%s\r";
inline constexpr char kFm[] = "C%i:MDWV %s,FRQ,%f,DEVI,%f,MDSP,%s,SRC,%s\r";
inline constexpr char kFsk[] = "C%i:MDWV %s,KFRQ,%f,HFRQ,%f,SRC,%s\r";
inline constexpr char kPm[] = "C%i:MDWV %s,DEVI,%f,FRQ,%f,MDSP,%s,SRC,%s\r";

// SWWV, the frequency sweep: switched on with all its settings, and its
// manual trigger.
inline constexpr char kSweep[] = "C%i:SWWV STATE,ON,TIME,%f,STOP,%f,START,%f,TRSR,%s,TRMD,%s,SWMD,%s,DIR,%s\r";
inline constexpr char kSweepTrigger[] = "C%i:SWWV MTRIG,ON\r";
// Switched off: the state alone, in the form of the on command's state pair.
inline constexpr char kSweepOff[] = "C%i:SWWV STATE,OFF\r";

// BTWV, the burst: a head, then the tail of a gated or an N-cycle burst; and
// the manual trigger.
inline constexpr char kBurstHead[] = "C%i:BTWV STATE,ON,GATE_NCYC,%s,STPS,%f";
inline constexpr char kBurstGatedTail[] = "%s,PLRT,%s\r";
inline constexpr char kBurstNCycleTail[] = "%s,PRD,%f,TRSR,%s,TRMD,%s,TIME,%i\r";
inline constexpr char kBurstTrigger[] = "C%i:BTWV MTRIG,ON\r";
inline constexpr char kBurstOff[] = "C%i:BTWV STATE,OFF\r";

// ARWV, the arbitrary waveform a channel plays, by index.
inline constexpr char kArbIndex[] = "C%i:ARWV INDEX,%i\r";

// WVDT, a user store by memory number: the header of an upload, which the
// sample words follow directly, and the query of a download.
inline constexpr char kStoreHeader[] =
    "WVDT M%i,WVNM,%s,TYPE,5,LENGTH,32KB,FREQ,%f,AMPL,%f,OFST,%f,PHASE,0.0,WAVEDATA,";
inline constexpr char kStoreQuery[] = "WVDT M%i?\r";

}  // namespace vq::commands

namespace vq::core {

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

    // A command of one piece.
    Command(const char *tmpl, std::initializer_list<text::FmtArg> values) : Command() { Format(tmpl, values); }

    const char *text() const { return text_; }
    bool composed() const { return composed_; }

private:
    char text_[kCapacity];
    bool composed_ = true;
};

}  // namespace vq::core
