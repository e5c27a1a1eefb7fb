// Simulated backend: the instrument model of sim/, in process, behind a link
// that behaves as a USB instrument's does. A write with END delivers one
// message; a read takes the instrument's reply and keeps what it leaves for
// the next read; with no reply to take it waits the session's time-out.
#include "visa/sim_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "visa/resource_expression.h"
#include "visa/session_settings.h"
#include "platform/timing.h"
#include "visa/backend.h"
#include "sim/values.h"

namespace vq::visa {
namespace {

constexpr std::int64_t kManufacturerId = 0xF4ED;
constexpr std::int64_t kModelCode = 0xEE3A;
constexpr const char *kSerialNumber = "SIM0001";

// One session: its settings and its traffic.
struct Session {
    SessionSettings settings;
    std::string message;  // bytes written since the last END
    std::string unread;   // the rest of a reply that a read left
};

// One instrument and the exclusive lock on it.
struct Device {
    explicit Device(sim::Model model) : instrument(model) {}

    std::mutex mutex;  // guards the instrument, the lock and every manager of the device
    sim::Instrument instrument;
    const Session *lock_owner = nullptr;  // the session holding the exclusive lock
};

Device &DeviceOf(sim::Model model) {
    static Device vq4210(sim::Model::VQ4210);
    static Device vq4220(sim::Model::VQ4220);
    return model == sim::Model::VQ4210 ? vq4210 : vq4220;
}

// A resource manager and what was opened through it. Its own id is 1.
struct Manager {
    explicit Manager(Device &device) : device(device) {}

    Device &device;
    std::map<ViObject, Session> sessions;
    std::set<ViObject> lists;
    ViObject next_id = 2;
};

constexpr ViSession kManagerId = 1;

Manager &ManagerOf(void *context) { return *static_cast<Manager *>(context); }

bool LockedAgainst(const Device &device, const Session &session) {
    return device.lock_owner != nullptr && device.lock_owner != &session;
}

std::optional<AttributeValue> ResourceAttribute(ViAttr attr) {
    switch (attr) {
        case VI_ATTR_MANF_ID:
            return kManufacturerId;
        case VI_ATTR_MODEL_CODE:
            return kModelCode;
        case VI_ATTR_USB_SERIAL_NUM:
            return std::string(kSerialNumber);
        case VI_ATTR_RSRC_NAME:
            return std::string(kSimResource);
        default:
            return std::nullopt;
    }
}

// A read that nothing can answer waits the time-out; one that would wait
// forever ends at once, as no reply can come while it blocks.
void WaitTimeout(ViUInt32 timeout_ms) {
    if (timeout_ms != VI_TMO_INFINITE) timing::Delay(timeout_ms / 1000.0);
}

// Option "" or "VQ4220": the VQ4220; "VQ4210": the VQ4210; any other names no
// instrument there is.
ViStatus OpenDefaultRM(const char *option, void **context, ViSession *rm) {
    sim::Model model = sim::Model::VQ4220;
    if (sim::EqualsNoCase(option, "VQ4210")) {
        model = sim::Model::VQ4210;
    } else if (*option != '\0' && !sim::EqualsNoCase(option, "VQ4220")) {
        return VI_ERROR_LIBRARY_NFOUND;
    }
    Manager *manager = new (std::nothrow) Manager(DeviceOf(model));
    if (manager == nullptr) return VI_ERROR_ALLOC;
    *context = manager;
    *rm = kManagerId;
    return VI_SUCCESS;
}

ViStatus FindRsrc(void *context, ViSession, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    ResourceExpression parsed;
    if (const ViStatus status = ResourceExpression::Parse(expr, parsed); status != VI_SUCCESS) return status;
    if (!parsed.Matches(kSimResource, ResourceAttribute)) return VI_ERROR_RSRC_NFOUND;
    Manager &manager = ManagerOf(context);
    std::lock_guard lock(manager.device.mutex);
    *list = manager.next_id++;
    manager.lists.insert(*list);
    if (count != nullptr) *count = 1;
    std::snprintf(desc, VI_FIND_BUFLEN, "%s", kSimResource);
    return VI_SUCCESS;
}

// One resource only: a find list has nothing after its first match.
ViStatus FindNext(void *context, ViFindList list, char *) {
    Manager &manager = ManagerOf(context);
    std::lock_guard lock(manager.device.mutex);
    return manager.lists.count(list) > 0 ? VI_ERROR_RSRC_NFOUND : VI_ERROR_INV_OBJECT;
}

// An exclusive open of a locked instrument fails at once, whatever the open
// time-out.
ViStatus Open(void *context, ViSession, const char *rsrc, ViUInt32 access_mode, ViUInt32, ViSession *session) {
    if (!sim::EqualsNoCase(rsrc, kSimResource)) return VI_ERROR_RSRC_NFOUND;
    if (access_mode != VI_NO_LOCK && access_mode != VI_EXCLUSIVE_LOCK) return VI_ERROR_INV_ACC_MODE;
    Manager &manager = ManagerOf(context);
    std::lock_guard lock(manager.device.mutex);
    if (access_mode == VI_EXCLUSIVE_LOCK && manager.device.lock_owner != nullptr) return VI_ERROR_RSRC_LOCKED;
    *session = manager.next_id++;
    Session &opened = manager.sessions[*session];
    if (access_mode == VI_EXCLUSIVE_LOCK) manager.device.lock_owner = &opened;
    return VI_SUCCESS;
}

ViStatus SetAttribute(void *context, ViObject obj, ViAttr attr, ViAttrState value) {
    Manager &manager = ManagerOf(context);
    std::lock_guard lock(manager.device.mutex);
    const auto found = manager.sessions.find(obj);
    if (found == manager.sessions.end()) return VI_ERROR_NSUP_ATTR;
    return found->second.settings.Set(attr, value);
}

ViStatus SetBuf(void *, ViSession, ViUInt16 mask, ViUInt32) { return CheckSetBufMask(mask); }

ViStatus Flush(void *, ViSession, ViUInt16 mask) { return CheckFlushMask(mask); }

ViStatus Write(void *context, ViSession id, const unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    Manager &manager = ManagerOf(context);
    std::lock_guard lock(manager.device.mutex);
    Session &session = manager.sessions.at(id);
    if (LockedAgainst(manager.device, session)) return VI_ERROR_RSRC_LOCKED;
    if (count > 0) session.message.append(reinterpret_cast<const char *>(buf), count);
    *ret_count = count;
    if (session.settings.send_end) {
        manager.device.instrument.Receive(session.message);
        session.message.clear();
    }
    return VI_SUCCESS;
}

ViStatus Read(void *context, ViSession id, unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    Manager &manager = ManagerOf(context);
    std::unique_lock lock(manager.device.mutex);
    Session &session = manager.sessions.at(id);
    if (LockedAgainst(manager.device, session)) return VI_ERROR_RSRC_LOCKED;
    *ret_count = 0;
    if (count == 0) return VI_SUCCESS_MAX_CNT;
    for (;;) {
        if (session.unread.empty()) {
            std::optional<std::string> reply = manager.device.instrument.TakeReply();
            if (!reply) {
                const ViUInt32 timeout_ms = session.settings.timeout_ms;
                lock.unlock();
                WaitTimeout(timeout_ms);
                return VI_ERROR_TMO;
            }
            session.unread = std::move(*reply);
        }
        std::size_t taken = std::min<std::size_t>(count - *ret_count, session.unread.size());
        const std::size_t termchar = session.settings.termchar_enabled
                                         ? session.unread.find(static_cast<char>(session.settings.termchar))
                                         : std::string::npos;
        const bool at_termchar = termchar < taken;
        if (at_termchar) taken = termchar + 1;
        std::memcpy(buf + *ret_count, session.unread.data(), taken);
        session.unread.erase(0, taken);
        *ret_count += static_cast<ViUInt32>(taken);
        if (session.unread.empty() && !session.settings.suppress_end) return VI_SUCCESS;
        if (at_termchar) return VI_SUCCESS_TERM_CHAR;
        if (*ret_count == count) return VI_SUCCESS_MAX_CNT;
    }
}

ViStatus Close(void *context, ViObject obj) {
    Manager &manager = ManagerOf(context);
    std::lock_guard lock(manager.device.mutex);
    if (obj == kManagerId || manager.lists.erase(obj) == 1) return VI_SUCCESS;
    const auto found = manager.sessions.find(obj);
    if (found == manager.sessions.end()) return VI_ERROR_INV_OBJECT;
    if (manager.device.lock_owner == &found->second) manager.device.lock_owner = nullptr;
    manager.sessions.erase(found);
    return VI_SUCCESS;
}

void Release(void *context) { delete static_cast<Manager *>(context); }

}  // namespace

const Backend kSimBackend = {
    .name = "@sim",
    .open_default_rm = OpenDefaultRM,
    .find_rsrc = FindRsrc,
    .find_next = FindNext,
    .open = Open,
    .set_attribute = SetAttribute,
    .set_buf = SetBuf,
    .flush = Flush,
    .write = Write,
    .read = Read,
    .close = Close,
    .release = Release,
};

sim::Instrument &SimulatedInstrument(sim::Model model) { return DeviceOf(model).instrument; }

}  // namespace vq::visa
