// A VISA library for the Tango server's tests: one instrument, the simulated
// VQ4220 of sim/ with the serial number STANDIN, behind the nine operations.
// The tests steer it through files that the environment names:
//   VQ42XX_STANDIN_FAIL   while it exists the link is lost: every operation on
//                         the session fails with VI_ERROR_CONN_LOST and a search
//                         finds nothing;
//   VQ42XX_STANDIN_HOLD   while it exists a read waits, and the file named as it
//                         with ".held" behind says that one does;
//   VQ42XX_STANDIN_STATE  rewritten after every message with the modes of both
//                         channels, as JSON.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "sim/instrument.h"
#include "sim/values.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using Status = int;
using Handle = unsigned int;

constexpr Handle kManager = 0x1000, kList = 0x1001, kSession = 0x1002;
constexpr Status kSuccess = 0;
constexpr Status kMaxCount = 0x3FFF0006;
constexpr Status kInvalidObject = static_cast<Status>(0xBFFF000Eu);
constexpr Status kResourceNotFound = static_cast<Status>(0xBFFF0011u);
constexpr Status kTimeout = static_cast<Status>(0xBFFF0015u);
constexpr Status kConnectionLost = static_cast<Status>(0xBFFF00A6u);
constexpr const char *kResource = "USB0::0xF4ED::0xEE3A::STANDIN::0::INSTR";
constexpr useconds_t kHoldPollMicroseconds = 10000;

std::mutex mutex;
std::string unread;

vq::sim::Instrument &TheInstrument() {
    static vq::sim::Instrument instrument(vq::sim::Model::VQ4220, "STANDIN");
    return instrument;
}

bool Exists(const char *variable) {
    const char *path = std::getenv(variable);
    struct stat status;
    return path != nullptr && *path != '\0' && stat(path, &status) == 0;
}

bool Failing() { return Exists("VQ42XX_STANDIN_FAIL"); }

// Waits while the hold file exists, with the ".held" file beside it meanwhile.
void WaitWhileHeld() {
    if (!Exists("VQ42XX_STANDIN_HOLD")) return;
    const std::string held = std::string(std::getenv("VQ42XX_STANDIN_HOLD")) + ".held";
    if (FILE *marker = std::fopen(held.c_str(), "w"); marker != nullptr) std::fclose(marker);
    while (Exists("VQ42XX_STANDIN_HOLD")) usleep(kHoldPollMicroseconds);
    std::remove(held.c_str());
}

std::string Text(std::string_view text) { return "\"" + std::string(text) + "\""; }
std::string Number(double value) { return vq::sim::FormatReal(value); }

std::string ModesOf(const vq::sim::Channel &channel) {
    const vq::sim::Modulation &m = channel.modulation;
    const vq::sim::Sweep &s = channel.sweep;
    const vq::sim::Burst &b = channel.burst;
    return "{\"modulation\": {\"state\": " + Text(m.state) + ", \"type\": " + Text(m.type) +
           ", \"depth\": " + Number(m.depth) + ", \"frequency\": " + Number(m.frequency) +
           ", \"frequency_deviation\": " + Number(m.frequency_deviation) +
           ", \"phase_deviation\": " + Number(m.phase_deviation) + ", \"key_frequency\": " + Number(m.key_frequency) +
           ", \"hop_frequency\": " + Number(m.hop_frequency) + ", \"shape\": " + Text(m.shape) +
           ", \"source\": " + Text(m.source) + "}, \"sweep\": {\"state\": " + Text(s.state) +
           ", \"start\": " + Number(s.start) + ", \"stop\": " + Number(s.stop) + ", \"time\": " + Number(s.time) +
           ", \"source\": " + Text(s.source) + ", \"trigger_output\": " + Text(s.trigger_output) +
           ", \"mode\": " + Text(s.mode) + ", \"direction\": " + Text(s.direction) +
           ", \"manual_triggers\": " + std::to_string(s.manual_triggers) +
           "}, \"burst\": {\"state\": " + Text(b.state) + ", \"kind\": " + Text(b.kind) +
           ", \"start_phase\": " + Number(b.start_phase) + ", \"period\": " + Number(b.period) +
           ", \"source\": " + Text(b.source) + ", \"edge\": " + Text(b.edge) +
           ", \"cycles\": " + std::to_string(b.cycles) + ", \"polarity\": " + Text(b.polarity) +
           ", \"manual_triggers\": " + std::to_string(b.manual_triggers) +
           "}, \"arb_index\": " + std::to_string(channel.arb_index) + "}";
}

// Written beside the file and renamed over it, so that a reader never sees
// half of it.
void WriteState() {
    const char *path = std::getenv("VQ42XX_STANDIN_STATE");
    if (path == nullptr || *path == '\0') return;
    const std::string state =
        "{\"C1\": " + ModesOf(TheInstrument().channel(1)) + ", \"C2\": " + ModesOf(TheInstrument().channel(2)) + "}\n";
    const std::string written = std::string(path) + ".new";
    FILE *file = std::fopen(written.c_str(), "w");
    if (file == nullptr) return;
    std::fputs(state.c_str(), file);
    std::fclose(file);
    std::rename(written.c_str(), path);
}

}  // namespace

STANDIN_EXPORT Status viOpenDefaultRM(Handle *rm) {
    *rm = kManager;
    return kSuccess;
}

STANDIN_EXPORT Status viFindRsrc(Handle rm, const char *, Handle *list, unsigned *count, char *desc) {
    if (rm != kManager) return kInvalidObject;
    if (Failing()) return kResourceNotFound;
    *list = kList;
    if (count != nullptr) *count = 1;
    std::strcpy(desc, kResource);
    return kSuccess;
}

STANDIN_EXPORT Status viFindNext(Handle list, char *) { return list == kList ? kResourceNotFound : kInvalidObject; }

STANDIN_EXPORT Status viOpen(Handle rm, const char *resource, unsigned, unsigned, Handle *session) {
    if (rm != kManager) return kInvalidObject;
    if (Failing() || std::strcmp(resource, kResource) != 0) return kResourceNotFound;
    std::lock_guard lock(mutex);
    unread.clear();
    *session = kSession;
    return kSuccess;
}

STANDIN_EXPORT Status viSetAttribute(Handle object, unsigned, std::uintptr_t) {
    return object == kSession && Failing() ? kConnectionLost : kSuccess;
}

STANDIN_EXPORT Status viSetBuf(Handle session, unsigned short, unsigned) {
    return session != kSession ? kInvalidObject : Failing() ? kConnectionLost : kSuccess;
}

STANDIN_EXPORT Status viFlush(Handle session, unsigned short) {
    return session != kSession ? kInvalidObject : Failing() ? kConnectionLost : kSuccess;
}

STANDIN_EXPORT Status viWrite(Handle session, const unsigned char *buf, unsigned count, unsigned *ret) {
    if (session != kSession) return kInvalidObject;
    if (ret != nullptr) *ret = 0;
    if (Failing()) return kConnectionLost;
    std::lock_guard lock(mutex);
    TheInstrument().Receive(std::string_view(reinterpret_cast<const char *>(buf), count));
    WriteState();
    if (ret != nullptr) *ret = count;
    return kSuccess;
}

// A read takes what is left of the reply, or the next one; with none waiting
// it times out at once.
STANDIN_EXPORT Status viRead(Handle session, unsigned char *buf, unsigned count, unsigned *ret) {
    if (session != kSession) return kInvalidObject;
    if (ret != nullptr) *ret = 0;
    WaitWhileHeld();
    if (Failing()) return kConnectionLost;
    std::lock_guard lock(mutex);
    if (unread.empty()) {
        std::optional<std::string> reply = TheInstrument().TakeReply();
        if (!reply) return kTimeout;
        unread = std::move(*reply);
    }
    const std::size_t taken = unread.size() < count ? unread.size() : count;
    std::memcpy(buf, unread.data(), taken);
    unread.erase(0, taken);
    if (ret != nullptr) *ret = static_cast<unsigned>(taken);
    return unread.empty() ? kSuccess : kMaxCount;
}

STANDIN_EXPORT Status viClose(Handle) { return kSuccess; }
