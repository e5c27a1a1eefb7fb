// How a command ends: refused arguments and failures as messages with the
// driver's status where one caused them, and the exit statuses.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace vq::front {

enum ExitStatus { kDone = 0, kRefused = 1, kFailed = 2, kUnverified = 3 };

// A message and, when the driver returned one, the status behind it.
class Problem : public std::runtime_error {
public:
    explicit Problem(const std::string &message, std::optional<int> status = std::nullopt)
        : std::runtime_error(message), status_(status) {}
    const std::optional<int> &status() const { return status_; }

private:
    std::optional<int> status_;
};

// An argument was refused; the message names it and says why. Nothing was sent.
class Refusal : public Problem {
public:
    using Problem::Problem;
};

// The instrument, its connection or a file failed.
class Failure : public Problem {
public:
    using Problem::Problem;
};

// An argument as the user gave it: the option's name ("--frequency", or
// "channel" for a positional argument) and its text.
struct Given {
    std::string name;
    std::string text;
    bool path = false;  // a file name, which messages quote whole

    // "--frequency 60M", the text quoted as messages quote it (escapes.h).
    std::string shown() const;
};

// Throws the Refusal "<given> refused: <why>".
[[noreturn]] void Refuse(const Given &given, const std::string &why);

// The status's name and number: "VI_ERROR_TMO (0xBFFF0015)", "ARGUMENT_2
// (-2)", "status 0xBFFF9999" for one the driver does not know.
std::string StatusText(int status);

// Returns `status` when it reports success (zero or positive). An argument
// code, which the program's own checks should have forestalled, throws a
// Refusal; any other negative status a Failure; both name `function`.
int Expect(const char *function, int status);

}  // namespace vq::front
