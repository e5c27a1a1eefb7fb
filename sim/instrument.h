// The simulated instrument: a model of the instrument's side of its command
// language, independent of the driver. It takes the messages a host writes,
// keeps the state of both channels and of the ten user stores, and produces
// the replies to queries as the instrument does.
//
// Commands end at a carriage return or a line feed, or with the message; an
// empty one (a lone terminator) does nothing. A store upload, "WVDT M<n>,..."
// with its sample block, runs to the end of its message. A command either
// applies whole or, when anything in it is refused, changes nothing and adds
// one entry to the error record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq::sim {

enum class Model { VQ4210, VQ4220 };

// Settings that take a keyword hold it as the instrument spells it ("SINE").

// BSWV. Ranges: FRQ 1e-6 Hz to the model's maximum (25 or 50 MHz); AMP
// 0.004-20 V and STDEV 0.0005-20 V; OFST and MEAN -10-10 V; PHSE 0-360; DUTY
// and SYM 0-100; DLY 0-1e6 s. Values may carry their unit (1000HZ, 4V, 0.1S).
struct BasicWave {
    std::string_view type = "SINE";  // WVTP: SINE SQUARE RAMP PULSE NOISE ARB DC
    double frequency = 1000.0;       // FRQ
    double amplitude = 4.0;          // AMP
    double deviation = 0.5;          // STDEV, noise
    double offset = 0.0;             // OFST
    double mean = 0.0;               // MEAN, noise
    double phase = 0.0;              // PHSE
    double duty = 50.0;              // DUTY, square and pulse
    double symmetry = 50.0;          // SYM, ramp
    double delay = 0.0;              // DLY, pulse

    bool operator==(const BasicWave &) const = default;
};

// MDWV: "STATE,ON|OFF", or a type keyword followed by that type's pairs. Keys
// by type: AM DEPTH (0-120), FRQ, MDSP, SRC; DSBAM FRQ, MDSP, SRC; ASK KFRQ,
// SRC; FM FRQ, DEVI (0 Hz to the model's maximum), MDSP, SRC; FSK KFRQ, HFRQ
// (1e-6 Hz to the model's maximum), SRC; PM DEVI (0-360), FRQ, MDSP, SRC.
// FRQ and KFRQ 0.002-100000 Hz.
struct Modulation {
    std::string_view state = "OFF";
    std::string_view type = "AM";        // AM DSBAM ASK FM FSK PM
    double depth = 100.0;                // AM DEPTH, percent
    double frequency = 100.0;            // FRQ of the modulating wave
    double frequency_deviation = 100.0;  // FM DEVI
    double phase_deviation = 100.0;      // PM DEVI, degrees
    double key_frequency = 100.0;        // KFRQ of ASK and FSK
    double hop_frequency = 1000000.0;    // FSK HFRQ
    std::string_view shape = "SINE";     // MDSP: SINE SQUARE TRIANGLE UPRAMP DNRAMP NOISE ARB
    std::string_view source = "INT";     // SRC: INT EXT MAN

    bool operator==(const Modulation &) const = default;
};

// SWWV. TIME 0.001-500 s; START and STOP 1e-6 Hz to the model's maximum;
// "MTRIG,ON" fires the manual trigger.
struct Sweep {
    std::string_view state = "OFF";
    double time = 1.0;                        // TIME, seconds
    double start = 100.0;                     // START
    double stop = 10000.0;                    // STOP
    std::string_view source = "INT";          // TRSR: INT EXT MAN
    std::string_view trigger_output = "OFF";  // TRMD: ON OFF
    std::string_view mode = "LINE";           // SWMD: LINE LOG
    std::string_view direction = "UP";        // DIR: UP DOWN
    int manual_triggers = 0;                  // MTRIG commands received

    bool operator==(const Sweep &) const = default;
};

// BTWV. STPS 0-360; PRD 1e-6-1000 s; TIME a whole number of cycles,
// 1-50000; "MTRIG,ON" fires the manual trigger.
struct Burst {
    std::string_view state = "OFF";
    std::string_view kind = "NCYC";     // GATE_NCYC: NCYC GATE
    double start_phase = 0.0;           // STPS
    double period = 0.01;               // PRD, seconds
    std::string_view source = "INT";    // TRSR: INT EXT MAN
    std::string_view edge = "OFF";      // TRMD: OFF RISE FALL
    int cycles = 1;                     // TIME
    std::string_view polarity = "POS";  // PLRT: POS NEG
    int manual_triggers = 0;            // MTRIG commands received

    bool operator==(const Burst &) const = default;
};

// One channel, addressed as "C1:" or "C2:". OUTP takes ON or OFF alone; ARWV
// takes "INDEX,<n>", a waveform number 2-59 (50-59 the user stores).
struct Channel {
    BasicWave wave;
    std::string_view output = "OFF";
    Modulation modulation;
    Sweep sweep;
    Burst burst;
    int arb_index = 2;

    bool operator==(const Channel &) const = default;
};

constexpr int kFirstStore = 50, kLastStore = 59;  // memory numbers "M50" to "M59"
constexpr int kStorePoints = 16384;

// One user store. Uploaded as "WVDT M<n>,WVNM,<name>,TYPE,5,LENGTH,32KB,
// FREQ,<f>,AMPL,<a>,OFST,<o>,PHASE,<p>,WAVEDATA," and 32768 sample bytes, two
// per point, low byte first; the name may hold any byte, commas included, and
// ends at the last ",TYPE,". FREQ 1e-6 Hz to the model's maximum, AMPL
// 0.004-20 V, OFST -10-10 V, PHASE 0-360; samples are 14-bit codes, 0-0x3FFF.
// "WVDT M<n>?" answers with the same layout, values with their units.
struct Store {
    std::string name;
    std::string_view type = "5";
    std::string_view length = "32KB";
    double frequency = 1000.0;
    double amplitude = 4.0;
    double offset = 0.0;
    double phase = 0.0;
    std::array<std::uint16_t, kStorePoints> samples{};

    bool operator==(const Store &) const = default;
};

class Instrument {
public:
    // An instrument of `model` that names `serial` as its serial number in
    // its identification ("*IDN?").
    explicit Instrument(Model model, std::string serial = "SIM0001");
    ~Instrument();
    Instrument(const Instrument &) = delete;
    Instrument &operator=(const Instrument &) = delete;

    Model model() const;
    const std::string &serial() const;

    // Takes one message as the host wrote it, the END indicator on its last
    // byte. Malformed input is recorded in the error record, never fatal.
    void Receive(std::string_view message);

    // The reply waiting for the host, whole, and removes it; nullopt when no
    // query is waiting for its answer. A query that comes while the reply to
    // an earlier one waits replaces that reply and records the interruption.
    std::optional<std::string> TakeReply();

    // The error record, oldest first, as an instrument's error queue keeps it:
    // "<code>,<text>" with -113 unknown header, -102 malformed parameter list,
    // -222 value out of range, -161 block length mismatch, -410 interrupted
    // query. It holds 20 entries; the 20th becomes "-350,Queue overflow" and
    // later errors are dropped until it is cleared.
    const std::vector<std::string> &errors() const;
    void ClearErrors();

    // Read access to the settings: channel 1 or 2, memory 50 to 59.
    const Channel &channel(int number) const;
    const Store &store(int memory) const;

    // Back to the state at power-on: default settings, empty stores, no reply
    // waiting, an empty error record. Model and serial number stay.
    void Reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vq::sim
