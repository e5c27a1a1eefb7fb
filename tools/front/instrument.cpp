/*
 * Opens and closes sessions and turns a driver status into a message the user can act on. The
 * constructor opens the session, starts the recording and reads the identity once; the accessors
 * then serve these stored values. When opening or searching fails, both paths go through
 * WhyNotReached, which picks the wording by status and asks the driver for the loader's reason or
 * the system for USB nodes without access. The helpers that build these texts leave the session
 * alone.
 */
#include "front/instrument.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "front/escapes.h"
#include "front/outcome.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace vq::front {
namespace {

constexpr char kUdevRule[] = "60-vq4210-4220.rules";

// The backend in effect: as given, else VQ4210_VISA.
std::string EffectiveBackend(const std::string &backend) {
    // Serves the messages only: the driver calls get null for an empty backend, not this result.
    if (!backend.empty()) return backend;
    const char *setting = std::getenv("VQ4210_VISA");
    return setting != nullptr ? setting : "";
}

std::string Through(const std::string &backend) {
    return backend.empty() ? "an installed VISA library or the built-in USB backend" : "the backend " + Quoted(backend);
}

std::string NamedResource(const Target &target) {
    return target.resource.empty() ? "the first instrument" : Quoted(target.resource);
}

// Why the VISA library `backend` names (empty: the installed one) does not
// load, as the driver says; a longer text is cut.
std::string LibraryFailure(const std::string &backend) {
    char failure[2048];
    vq42xx_backend_failure(backend.c_str(), failure, sizeof failure);
    return failure;
}

// The order of the tests matters: "@replay:" must come before the general '@' case, which would
// match it too and give the less exact message.
std::string NoBackend(const std::string &backend) {
    if (backend.empty()) {
        return "no VISA library loads (" + LibraryFailure("") + ") and the built-in USB backend could not start";
    }
    if (backend.starts_with("@replay:")) return "cannot replay: " + LibraryFailure(backend);
    if (backend[0] == '@') {
        return "\"" + Quoted(backend) + "\" names no built-in backend of this build, or options it does not take";
    }
    return "cannot load the VISA library " + QuotedPath(backend) + ": " + LibraryFailure(backend);
}

bool MayOpen(const std::string &node) {
#if defined(_WIN32)
    (void)node;
    return true;
#else
    // Both reading and writing must be allowed; a node that may only be read counts as closed to
    // the user. access() tests the real user id, not the effective one.
    return access(node.c_str(), R_OK | W_OK) == 0;
#endif
}

// Why a search of the USB bus may have come up empty.
std::string UsbPermissionHint(const std::string &backend) {
    // The hint is for searches that may use the built-in USB backend, that is, with no backend
    // named or with "@usb"; for the others it stays empty.
    if (!backend.empty() && backend != "@usb") return "";
    const std::vector<std::string> nodes = UnopenableUsbNodes("/sys/bus/usb/devices", MayOpen);
    if (nodes.empty()) return "";
    std::string listed;
    for (const std::string &node : nodes) listed += (listed.empty() ? "" : ", ") + node;
    return "; no permission to open the USB device " + listed + " of manufacturer id 0xF4ED: install the udev rule " +
           kUdevRule + " (see docs/install.md, USB access on Linux) and plug the instrument in again";
}

#if !defined(_WIN32)
// A file that is missing or unreadable gives an empty line, not an error, so callers can compare
// the result directly.
std::string ReadFirstLine(const std::filesystem::path &path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}
#endif

}  // namespace

// The steps build on each other: recording and identity need the open session. An exception from a
// constructor means the destructor does not run, so a failure after the opening has to close the
// session itself.
Instrument::Instrument(const Target &target) {
    const int status = vq42xx_open(target.resource.empty() ? nullptr : target.resource.c_str(),
                                   target.backend.empty() ? nullptr : target.backend.c_str(), &session_);
    if (status != VQ42XX_SUCCESS) throw Failure(WhyNotReached(target, status), status);
    if (!target.record.empty()) {
        if (const int recording = vq42xx_record(session_, target.record.c_str()); recording != VQ42XX_SUCCESS) {
            vq42xx_close(session_);
            throw Failure("cannot write the recording " + QuotedPath(target.record), recording);
        }
    }
    vq42xx_identity(session_, &identity_);
    // The limit decides the model, not the name the instrument reports: 50 MHz makes a VQ4220,
    // while exactly 25 MHz is still a VQ4210.
    model_ = {identity_.max_frequency > 25e6 ? "VQ4220" : "VQ4210", identity_.max_frequency};
}

Instrument::~Instrument() { vq42xx_close(session_); }

std::optional<ReplayStanding> Instrument::replay() const {
    char text[1024];
    const int status = vq42xx_replay_divergence(session_, text, sizeof text);
    // This status means that the session is on no replay. Any other one, errors included, is
    // passed on with its text for the caller to judge.
    if (status == VQ42XX_ERROR_NSUP_OPER) return std::nullopt;
    return ReplayStanding{status, text};
}

std::vector<std::string> FindInstruments(const std::string &backend) {
    std::vector<char> names(64 * 1024);
    int count = 0;
    const int status = vq42xx_find(backend.empty() ? nullptr : backend.c_str(), names.data(), names.size(), &count);
    // Only negative statuses are failures here. The target made for the message has no resource,
    // so the wording speaks of the first instrument or of none found.
    if (status < 0) throw Failure(WhyNotReached({backend, ""}, status), status);
    std::vector<std::string> found;
    const std::string listed(names.data());
    for (std::size_t at = 0; at < listed.size();) {
        const std::size_t end = listed.find('\n', at);
        found.push_back(listed.substr(at, end - at));
        at = end + 1;
    }
    return found;
}

// The backend is resolved first, so a message also names one that came from the environment.
// Statuses without a case of their own fall to the last branch, which gives both the status text
// and the driver's description.
std::string WhyNotReached(const Target &target, int status) {
    const std::string backend = EffectiveBackend(target.backend);
    const std::string status_text = StatusText(status);
    switch (status) {
        case VQ42XX_ERROR_LIBRARY_NFOUND:
            return NoBackend(backend);
        case VQ42XX_ERROR_RSRC_NFOUND:
            // With a resource given, the message is about that one instrument and leaves out the
            // simulator tip, which would not help to find it.
            if (!target.resource.empty()) {
                return "no instrument " + Quoted(target.resource) + " through " + Through(backend) +
                       UsbPermissionHint(backend);
            }
            // The prefix test also covers "@sim" followed by more text; whoever searches the
            // simulator already is not told to try it.
            return "no instrument found through " + Through(backend) + UsbPermissionHint(backend) +
                   (backend.starts_with("@sim") ? "" : "; to try the simulated instrument, give --visa @sim");
        case VQ42XX_ERROR_RSRC_LOCKED:
        case VQ42XX_ERROR_RSRC_BUSY:
            return NamedResource(target) + " is in use, locked by another program or session (" + status_text + ")";
        case VQ42XX_ERROR_INV_RSRC_NAME:
            return Quoted(target.resource) +
                   " is no resource name (they look like USB0::0xF4ED::0xEE3A::SN0001::0::INSTR)";
        case VQ42XX_ERROR_UNKNOWN_MODEL:
            return NamedResource(target) +
                   " answered the identification, but its answer names neither the VQ4210 nor the VQ4220";
        default:
            return NamedResource(target) + " could not be reached: " + status_text + ", " + vq42xx_status_text(status);
    }
}

std::vector<std::string> UnopenableUsbNodes(const std::string &devices,
                                            const std::function<bool(const std::string &node)> &may_open) {
    std::vector<std::string> nodes;
#if !defined(_WIN32)
    std::error_code error;
    // With the error_code overload a directory that cannot be opened gives an empty range and no
    // exception, so a system without this sysfs path yields no nodes.
    for (const auto &device : std::filesystem::directory_iterator(devices, error)) {
        // sysfs writes the id as four lowercase hex digits without 0x. Entries without an idVendor
        // file, such as a device's interfaces, read as empty and are skipped here.
        if (ReadFirstLine(device.path() / "idVendor") != "f4ed") continue;
        const int bus = std::atoi(ReadFirstLine(device.path() / "busnum").c_str());
        const int number = std::atoi(ReadFirstLine(device.path() / "devnum").c_str());
        char node[64];
        // Bus 1 and device 4 become "/dev/bus/usb/001/004"; the numbers are padded to three digits
        // as the nodes are named.
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, number);
        if (!may_open(node)) nodes.push_back(node);
    }
    // Directory order is unspecified; sorting gives the same message for the same set of nodes.
    std::sort(nodes.begin(), nodes.end());
#else
    (void)devices;
    (void)may_open;
#endif
    return nodes;
}

}  // namespace vq::front
