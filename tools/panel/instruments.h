// The instruments one panel serves: every one its backend finds, or the one
// --resource pins, each on a connection of its own that opens when the
// instrument is first chosen. The first one opens at once: the routes
// without an instrument in their path are its.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "connection.h"
#include "front/instrument.h"

namespace vq::panel {

// No instrument of the panel has this name (404).
class NoSuchInstrument : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

class Instruments {
public:
    // The resource of `target`, or with none every resource its backend
    // finds; when it finds none, one entry without a resource, which stays
    // disconnected with the reason.
    explicit Instruments(const front::Target &target);

    struct Entry {
        std::string name;        // the serial number in a USB resource name, else its position from 1
        std::string resource;    // empty when the backend found none
        Connection *connection;  // null until first chosen
    };
    std::vector<Entry> List() const;

    Connection &First();
    // The instrument named `name`, opened when first chosen; throws
    // NoSuchInstrument.
    Connection &Chosen(const std::string &name);

private:
    struct Served {
        std::string name;
        front::Target target;
        std::unique_ptr<Connection> connection;
    };

    Connection &Opened(Served &served);

    mutable std::mutex mutex_;
    std::vector<Served> served_;
};

// The serial number in a USB resource name ("USB0::0xF4ED::0xEE3A::SN::0::INSTR"),
// empty for another resource.
std::string SerialOf(const std::string &resource);

}  // namespace vq::panel
