// How a run ends: refused arguments and failures as messages and exit
// statuses, and the driver's results turned into them.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>

namespace vq::cli {

enum ExitStatus { kDone = 0, kRefused = 1, kFailed = 2, kUnverified = 3 };

// An argument was refused; the message names it and says why.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The instrument, its connection or a file failed.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An argument that a driver function checks, as the user gave it.
struct Checked {
    const char *parameter;  // the driver's name for it: "frequency"
    std::string given;      // as the user wrote it: "--freq 60M"
    const char *accepts;    // what the driver takes: "from 1 uHz to ..."
};

// What the driver's checks accept, in the user's units.
namespace accepts {
inline constexpr const char *kChannel = "1 or 2";
inline constexpr const char *kWave = "one of sine, square, ramp, pulse, noise, arb, dc";
inline constexpr const char *kFrequency = "from 1 uHz to the model's maximum, 25 MHz (VQ4210) or 50 MHz (VQ4220)";
inline constexpr const char *kAmplitude = "from 4 mV to 20 V, for noise from 500 uV to 20 V";
inline constexpr const char *kOffset = "from -10 V to 10 V";
inline constexpr const char *kPhase = "from 0 to 360 deg";
inline constexpr const char *kDutyOfSetup = "from 0 to 100 %";
inline constexpr const char *kDutyOfSetting = "from 20 to 80 %";
inline constexpr const char *kWaveWithDuty = "square, ramp or pulse, the waves with a duty cycle or symmetry";
inline constexpr const char *kOutput = "on or off";
inline constexpr const char *kStore = "from 1 to 10";
inline constexpr const char *kWaveformIndex = "from 2 to 59";
inline constexpr const char *kKeyword = "one of the names listed by --help";
}  // namespace accepts

// "0", or the VISA status's name and number: "VI_ERROR_TMO (0xBFFF0015)".
std::string StatusText(int status);

// Returns `status` when it reports success (zero or positive). An argument
// code -k throws a Refusal naming the k-th of `checked`; any other negative
// status throws a Failure.
int Expect(const char *function, int status, std::initializer_list<Checked> checked = {});

// The connection for the life of the object: vq4210_init, at the end
// vq4210_close. Throws a Failure when no instrument was found and identified.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Closes now, and returns what vq4210_close returned; the destructor
    // then closes nothing more.
    int Close();

    // The instrument's answer to the identification query, without its line
    // end, as the traffic observer saw it; empty when none was observed.
    const std::string &identity() const { return identity_; }

    // "VQ4220" or "VQ4210" as the identity names it (VQ4220 when it names
    // both, as the driver decides); empty when it names neither.
    std::string model() const;

private:
    std::string identity_;
    bool open_ = true;
};

}  // namespace vq::cli
