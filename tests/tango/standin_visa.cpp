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
#include "visa/visa.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace vq::visa;
using Status = ViStatus;
using Handle = ViObject;

constexpr Handle kManager = 0x1000, kList = 0x1001, kSession = 0x1002;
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
    return VI_SUCCESS;
}

STANDIN_EXPORT Status viFindRsrc(Handle rm, const char *, Handle *list, ViUInt32 *count, char *desc) {
    if (rm != kManager) return VI_ERROR_INV_OBJECT;
    if (Failing()) return VI_ERROR_RSRC_NFOUND;
    *list = kList;
    if (count != nullptr) *count = 1;
    std::strcpy(desc, kResource);
    return VI_SUCCESS;
}

STANDIN_EXPORT Status viFindNext(Handle list, char *) {
    return list == kList ? VI_ERROR_RSRC_NFOUND : VI_ERROR_INV_OBJECT;
}

STANDIN_EXPORT Status viOpen(Handle rm, const char *resource, ViUInt32, ViUInt32, Handle *session) {
    if (rm != kManager) return VI_ERROR_INV_OBJECT;
    if (Failing() || std::strcmp(resource, kResource) != 0) return VI_ERROR_RSRC_NFOUND;
    std::lock_guard lock(mutex);
    unread.clear();
    *session = kSession;
    return VI_SUCCESS;
}

STANDIN_EXPORT Status viSetAttribute(Handle object, ViAttr, ViAttrState) {
    return object == kSession && Failing() ? VI_ERROR_CONN_LOST : VI_SUCCESS;
}

STANDIN_EXPORT Status viSetBuf(Handle session, ViUInt16, ViUInt32) {
    return session != kSession ? VI_ERROR_INV_OBJECT : Failing() ? VI_ERROR_CONN_LOST : VI_SUCCESS;
}

STANDIN_EXPORT Status viFlush(Handle session, ViUInt16) {
    return session != kSession ? VI_ERROR_INV_OBJECT : Failing() ? VI_ERROR_CONN_LOST : VI_SUCCESS;
}

STANDIN_EXPORT Status viWrite(Handle session, const unsigned char *buf, ViUInt32 count, ViUInt32 *ret) {
    if (session != kSession) return VI_ERROR_INV_OBJECT;
    if (ret != nullptr) *ret = 0;
    if (Failing()) return VI_ERROR_CONN_LOST;
    std::lock_guard lock(mutex);
    TheInstrument().Receive(std::string_view(reinterpret_cast<const char *>(buf), count));
    WriteState();
    if (ret != nullptr) *ret = count;
    return VI_SUCCESS;
}

// A read takes what is left of the reply, or the next one; with none waiting
// it times out at once.
STANDIN_EXPORT Status viRead(Handle session, unsigned char *buf, ViUInt32 count, ViUInt32 *ret) {
    if (session != kSession) return VI_ERROR_INV_OBJECT;
    if (ret != nullptr) *ret = 0;
    WaitWhileHeld();
    if (Failing()) return VI_ERROR_CONN_LOST;
    std::lock_guard lock(mutex);
    if (unread.empty()) {
        std::optional<std::string> reply = TheInstrument().TakeReply();
        if (!reply) return VI_ERROR_TMO;
        unread = std::move(*reply);
    }
    const std::size_t taken = unread.size() < count ? unread.size() : count;
    std::memcpy(buf, unread.data(), taken);
    unread.erase(0, taken);
    if (ret != nullptr) *ret = static_cast<ViUInt32>(taken);
    return unread.empty() ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
}

STANDIN_EXPORT Status viClose(Handle) { return VI_SUCCESS; }
