/*
 * Turns a target into a fixed list of named instruments and connects to them lazily. The
 * constructor settles names and order and opens the first entry; after that only the connections
 * change, each from null to open. List, First and Chosen do their work under one mutex.
 */
#include "instruments.h"

namespace vq::panel {
namespace {

std::vector<std::string> ResourcesOf(const front::Target &target) {
    if (!target.resource.empty()) return {target.resource};
    try {
        std::vector<std::string> found = front::FindInstruments(target.backend);
        if (!found.empty()) return found;
    } catch (const front::Failure &) {
        // The entry without a resource fails to open with the reason.
    }
    // The list must not be empty, since the constructor and First take its front.
    return {""};
}

std::vector<std::string> Split(const std::string &text, const std::string &separator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size()) {
        parts.push_back(text.substr(from, at - from));
    }
    parts.push_back(text.substr(from));
    return parts;
}

}  // namespace

std::string SerialOf(const std::string &resource) {
    const std::vector<std::string> parts = Split(resource, "::");
    // "USB0::0xF4ED::0xEE3A::SN::0::INSTR" has "SN" at index 3.
    return parts.size() >= 4 && parts[0].rfind("USB", 0) == 0 ? parts[3] : "";
}

Instruments::Instruments(const front::Target &target) {
    for (const std::string &resource : ResourcesOf(target)) {
        std::string name = SerialOf(resource);
        if (name.empty()) name = std::to_string(served_.size() + 1);
        served_.push_back({name, {target.backend, resource}, nullptr});
    }
    Opened(served_.front());
}

std::vector<Instruments::Entry> Instruments::List() const {
    std::lock_guard lock(mutex_);
    std::vector<Entry> entries;
    for (const Served &served : served_) {
        entries.push_back({served.name, served.target.resource, served.connection.get()});
    }
    return entries;
}

Connection &Instruments::First() {
    std::lock_guard lock(mutex_);
    return Opened(served_.front());
}

Connection &Instruments::Chosen(const std::string &name) {
    // Held while the connection is made, so two callers choosing the same instrument cannot open
    // it twice; the others wait meanwhile.
    std::lock_guard lock(mutex_);
    std::string names;
    for (Served &served : served_) {
        if (served.name == name) return Opened(served);
        names += (names.empty() ? "" : ", ") + served.name;
    }
    throw NoSuchInstrument("no instrument " + name + " in this panel; it serves " + names);
}

// Callers hold mutex_, except the constructor, whose object no other thread has yet. A connection
// is never replaced, so the reference lasts as long as this object.
Connection &Instruments::Opened(Served &served) {
    if (!served.connection) served.connection = std::make_unique<Connection>(served.target);
    return *served.connection;
}

}  // namespace vq::panel
