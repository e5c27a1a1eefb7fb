// Simulated backend: the instrument model of sim/, in process, behind links
// that behave as a USB instrument's do. A write with END delivers one
// message; a read takes the instrument's reply and keeps what it leaves for
// the next read; with no reply to take it waits the session's time-out.
//
// The layer runs one manager's operations one at a time, so a manager's own
// sessions and find lists need no guard here; the devices, which managers
// share, each guard their instrument and exclusive lock with a mutex.
#include "visa/sim_backend.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/timing.h"
#include "sim/values.h"
#include "visa/backend.h"
#include "visa/resource_expression.h"
#include "visa/session_settings.h"

namespace vq::visa {
namespace {

constexpr std::int64_t kManufacturerId = 0xF4ED;
constexpr std::int64_t kModelCode = 0xEE3A;

struct Session;

// One instrument and the exclusive lock on it.
struct Device {
    Device(sim::Model model, std::string serial) : instrument(model, std::move(serial)) {}

    std::mutex mutex;  // guards the instrument and the lock
    sim::Instrument instrument;
    const Session *lock_owner = nullptr;  // the session holding the exclusive lock
};

struct DeviceKey {
    std::string serial;
    sim::Model model;

    auto operator<=>(const DeviceKey &) const = default;
};

// The process's devices, made when first reached and never removed, so that
// references to them stay valid.
Device &DeviceOf(std::string_view serial, sim::Model model) {
    static std::mutex mutex;
    static std::map<DeviceKey, Device> devices;
    std::lock_guard lock(mutex);
    return devices.try_emplace(DeviceKey{std::string(serial), model}, model, std::string(serial)).first->second;
}

// One session: the device it reaches, its settings and its traffic.
struct Session {
    explicit Session(Device &device) : device(device) {}

    Device &device;
    SessionSettings settings;
    std::string message;  // bytes written since the last END
    std::string unread;   // the rest of a reply that a read left
};

// One resource that a manager lists.
struct Resource {
    std::string serial;
    std::string name;
    Device *device;
};

constexpr ViSession kManagerId = 1;

// A resource manager and what was opened through it.
struct Manager {
    std::vector<Resource> resources;  // in the order of the option's list
    std::map<ViObject, Session> sessions;
    std::map<ViObject, std::deque<std::string>> lists;  // the matches each find list has still to give
    ViObject next_id = kManagerId + 1;

    const Resource *ResourceNamed(std::string_view name) const {
        for (const Resource &resource : resources) {
            if (sim::EqualsNoCase(name, resource.name)) return &resource;
        }
        return nullptr;
    }

    Session *SessionOf(ViObject id) {
        const auto found = sessions.find(id);
        return found == sessions.end() ? nullptr : &found->second;
    }
};

Manager &ManagerOf(void *context) { return *static_cast<Manager *>(context); }

// "SIM0001" for the first listed instrument, "SIM0002" for the second, ...
std::string SerialNumber(std::size_t position) {
    char serial[24];
    std::snprintf(serial, sizeof serial, "SIM%04zu", position + 1);
    return serial;
}

std::string ResourceName(const std::string &serial) { return "USB0::0xF4ED::0xEE3A::" + serial + "::0::INSTR"; }

std::optional<sim::Model> ModelNamed(std::string_view name) {
    if (sim::EqualsNoCase(name, "VQ4210")) return sim::Model::VQ4210;
    if (sim::EqualsNoCase(name, "VQ4220")) return sim::Model::VQ4220;
    return std::nullopt;
}

// The models that the option lists: none given, the VQ4220; nullopt when an
// item is empty or names no model.
std::optional<std::vector<sim::Model>> ListedModels(std::string_view option) {
    if (option.empty()) return std::vector{sim::Model::VQ4220};
    std::vector<sim::Model> models;
    for (;;) {
        const std::size_t comma = option.find(',');
        const std::optional<sim::Model> model = ModelNamed(option.substr(0, comma));
        if (!model) return std::nullopt;
        models.push_back(*model);
        if (comma == std::string_view::npos) return models;
        option.remove_prefix(comma + 1);
    }
}

std::optional<AttributeValue> ResourceAttribute(const Resource &resource, ViAttr attr) {
    switch (attr) {
        case VI_ATTR_MANF_ID:
            return kManufacturerId;
        case VI_ATTR_MODEL_CODE:
            return kModelCode;
        case VI_ATTR_USB_SERIAL_NUM:
            return resource.serial;
        case VI_ATTR_RSRC_NAME:
            return resource.name;
        default:
            return std::nullopt;
    }
}

bool LockedAgainst(const Device &device, const Session &session) {
    return device.lock_owner != nullptr && device.lock_owner != &session;
}

// A read that nothing can answer waits the time-out; one that would wait
// forever ends at once, as no reply can come while it blocks.
void WaitTimeout(ViUInt32 timeout_ms) {
    if (timeout_ms != VI_TMO_INFINITE) timing::Delay(timeout_ms / 1000.0);
}

// An option with an empty item or another name than the models' names no
// instrument there is: VI_ERROR_LIBRARY_NFOUND.
ViStatus OpenManager(const char *option, void **context, ViSession *rm) {
    const std::optional<std::vector<sim::Model>> models = ListedModels(option);
    if (!models) return VI_ERROR_LIBRARY_NFOUND;
    auto manager = std::make_unique<Manager>();
    for (std::size_t position = 0; position < models->size(); ++position) {
        std::string serial = SerialNumber(position);
        Device &device = DeviceOf(serial, (*models)[position]);
        std::string name = ResourceName(serial);
        manager->resources.push_back({std::move(serial), std::move(name), &device});
    }
    *context = manager.release();
    *rm = kManagerId;
    return VI_SUCCESS;
}

ViStatus FindRsrc(void *context, ViSession, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    ResourceExpression parsed;
    if (const ViStatus status = ResourceExpression::Parse(expr, parsed); status != VI_SUCCESS) return status;
    Manager &manager = ManagerOf(context);
    std::deque<std::string> matches;
    for (const Resource &resource : manager.resources) {
        if (parsed.Matches(resource.name, [&](ViAttr attr) { return ResourceAttribute(resource, attr); })) {
            matches.push_back(resource.name);
        }
    }
    if (matches.empty()) return VI_ERROR_RSRC_NFOUND;
    if (count != nullptr) *count = static_cast<ViUInt32>(matches.size());
    *list = manager.next_id++;
    return TakeFirstMatch(manager.lists.try_emplace(*list, std::move(matches)).first->second, desc);
}

ViStatus FindNext(void *context, ViFindList list, char *desc) {
    Manager &manager = ManagerOf(context);
    const auto found = manager.lists.find(list);
    return found == manager.lists.end() ? VI_ERROR_INV_OBJECT : TakeFirstMatch(found->second, desc);
}

// An exclusive open of a locked instrument fails at once, whatever the open
// time-out.
ViStatus Open(void *context, ViSession, const char *rsrc, ViUInt32 access_mode, ViUInt32, ViSession *session) {
    Manager &manager = ManagerOf(context);
    const Resource *resource = manager.ResourceNamed(rsrc);
    if (resource == nullptr) return VI_ERROR_RSRC_NFOUND;
    if (access_mode != VI_NO_LOCK && access_mode != VI_EXCLUSIVE_LOCK) return VI_ERROR_INV_ACC_MODE;
    Device &device = *resource->device;
    std::lock_guard lock(device.mutex);
    if (access_mode == VI_EXCLUSIVE_LOCK && device.lock_owner != nullptr) return VI_ERROR_RSRC_LOCKED;
    const Session &opened = manager.sessions.try_emplace(manager.next_id, device).first->second;
    if (access_mode == VI_EXCLUSIVE_LOCK) device.lock_owner = &opened;
    *session = manager.next_id++;
    return VI_SUCCESS;
}

// The manager and its find lists have no attributes to set.
ViStatus SetAttribute(void *context, ViObject obj, ViAttr attr, ViAttrState value) {
    Manager &manager = ManagerOf(context);
    if (Session *session = manager.SessionOf(obj); session != nullptr) return session->settings.Set(attr, value);
    return obj == kManagerId || manager.lists.count(obj) > 0 ? VI_ERROR_NSUP_ATTR : VI_ERROR_INV_OBJECT;
}

// The buffer calls of a session, whose reads and writes reach the device
// directly.
ViStatus CheckMaskOfSession(void *context, ViSession id, ViStatus (*check)(ViUInt16), ViUInt16 mask) {
    return ManagerOf(context).SessionOf(id) == nullptr ? VI_ERROR_INV_OBJECT : check(mask);
}

ViStatus SetBuf(void *context, ViSession id, ViUInt16 mask, ViUInt32) {
    return CheckMaskOfSession(context, id, CheckSetBufMask, mask);
}

ViStatus Flush(void *context, ViSession id, ViUInt16 mask) {
    return CheckMaskOfSession(context, id, CheckFlushMask, mask);
}

ViStatus Write(void *context, ViSession id, const unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    Session *session = ManagerOf(context).SessionOf(id);
    if (session == nullptr) return VI_ERROR_INV_OBJECT;
    Device &device = session->device;
    std::lock_guard lock(device.mutex);
    if (LockedAgainst(device, *session)) return VI_ERROR_RSRC_LOCKED;
    if (count > 0) session->message.append(reinterpret_cast<const char *>(buf), count);
    *ret_count = count;
    if (session->settings.send_end) {
        device.instrument.Receive(session->message);
        session->message.clear();
    }
    return VI_SUCCESS;
}

ViStatus Read(void *context, ViSession id, unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    Session *session = ManagerOf(context).SessionOf(id);
    if (session == nullptr) return VI_ERROR_INV_OBJECT;
    Device &device = session->device;
    std::unique_lock lock(device.mutex);
    if (LockedAgainst(device, *session)) return VI_ERROR_RSRC_LOCKED;
    *ret_count = 0;
    if (count == 0) return VI_SUCCESS_MAX_CNT;
    for (;;) {
        if (session->unread.empty()) {
            std::optional<std::string> reply = device.instrument.TakeReply();
            if (!reply) {
                lock.unlock();
                WaitTimeout(session->settings.timeout_ms);
                return VI_ERROR_TMO;
            }
            session->unread = std::move(*reply);
        }
        std::size_t taken = std::min<std::size_t>(count - *ret_count, session->unread.size());
        const std::size_t termchar = session->settings.termchar_enabled
                                         ? session->unread.find(static_cast<char>(session->settings.termchar))
                                         : std::string::npos;
        const bool at_termchar = termchar < taken;
        if (at_termchar) taken = termchar + 1;
        std::memcpy(buf + *ret_count, session->unread.data(), taken);
        session->unread.erase(0, taken);
        *ret_count += static_cast<ViUInt32>(taken);
        if (session->unread.empty() && !session->settings.suppress_end) return VI_SUCCESS;
        if (at_termchar) return VI_SUCCESS_TERM_CHAR;
        if (*ret_count == count) return VI_SUCCESS_MAX_CNT;
    }
}

ViStatus Close(void *context, ViObject obj) {
    Manager &manager = ManagerOf(context);
    if (obj == kManagerId || manager.lists.erase(obj) == 1) return VI_SUCCESS;
    const auto found = manager.sessions.find(obj);
    if (found == manager.sessions.end()) return VI_ERROR_INV_OBJECT;
    Device &device = found->second.device;
    std::lock_guard lock(device.mutex);
    if (device.lock_owner == &found->second) device.lock_owner = nullptr;
    manager.sessions.erase(found);
    return VI_SUCCESS;
}

void Release(void *context) { delete static_cast<Manager *>(context); }

}  // namespace

const Backend kSimBackend = {
    .name = "@sim",
    .open_default_rm = Guarded<OpenManager>,
    .find_rsrc = Guarded<FindRsrc>,
    .find_next = Guarded<FindNext>,
    .open = Guarded<Open>,
    .set_attribute = Guarded<SetAttribute>,
    .set_buf = Guarded<SetBuf>,
    .flush = Guarded<Flush>,
    .write = Guarded<Write>,
    .read = Guarded<Read>,
    .close = Guarded<Close>,
    .release = Release,
};

sim::Instrument &SimulatedInstrument(sim::Model model, std::string_view serial) {
    return DeviceOf(serial, model).instrument;
}

}  // namespace vq::visa
