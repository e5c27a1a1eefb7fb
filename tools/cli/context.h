// What the commands of one invocation share: the options, the streams, and
// the instrument's session, opened at the first command that needs it and
// kept for the commands of a run or a shell.
#pragma once

#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "front/instrument.h"
#include "front/trace_format.h"

namespace vq::cli {

// The program is one of the front ends: their shared modules are its own.
using namespace front;

struct Options {
    std::string visa;      // --visa: the backend
    std::string resource;  // --resource
    bool json = false;     // --json
    bool trace = false;    // --trace
    std::string record;    // --record: the file of the recording
};

class Context {
public:
    Context(std::istream &in, std::ostream &out, std::ostream &err) : in(in), out(out), err(err) {}

    // The instrument, opened on first use; the trace follows options.trace.
    // Throws a Failure when it cannot be reached.
    Instrument &Connect();

    // The instrument when it was opened, else null.
    const Instrument *connected() const { return instrument_.get(); }

    // `status`, or on a replay that diverged or stopped short of the
    // recording's end, the failure that says where (printed).
    int ReplayFinished(int status) const;

    // Prints a refusal or failure: "vq42xx: <message>", or with --json the
    // error object, on the error stream.
    void Report(const std::string &message, std::optional<int> status) const;

    Options options;
    std::istream &in;
    std::ostream &out, &err;
    bool input_holds_script = false;  // standard input holds the lines of a run or a shell

private:
    std::unique_ptr<Instrument> instrument_;
    std::unique_ptr<TracePrinter> trace_;  // destroyed before the instrument
};

}  // namespace vq::cli
