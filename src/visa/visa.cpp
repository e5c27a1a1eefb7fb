// The VISA layer: handles, backend choice, and the nine operations routed to
// the backend that opened each object.
#include "visa/visa.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "visa/backend.h"

namespace vq::visa {
namespace {

enum class Kind { Manager, Session, FindList };

// One open resource manager, shared by the handles of everything opened
// through it; its context is released when the last of them is gone, so that
// a call still running on it never meets a released context.
struct Manager {
    Manager(const Backend *backend, void *context) : backend(backend), context(context) {}
    ~Manager() {
        if (backend->release != nullptr) backend->release(context);
    }
    Manager(const Manager &) = delete;
    Manager &operator=(const Manager &) = delete;

    const Backend *backend;
    void *context;
    std::mutex mutex;  // held for every backend call on the manager's objects
};

struct Entry {
    std::shared_ptr<Manager> manager;
    ViObject native;
    Kind kind;
    ViSession manager_handle;  // the layer handle of its manager (its own for a manager)
};

// Handles are counted up from 1 and never reused, so a stale handle can never
// reach an object that was opened later.
class HandleTable {
public:
    ViObject Add(Entry entry) {
        std::lock_guard lock(mutex_);
        const ViObject handle = next_++;
        if (entry.kind == Kind::Manager) entry.manager_handle = handle;
        entries_.emplace(handle, std::move(entry));
        library_missing_ = false;
        return handle;
    }

    std::optional<Entry> Find(ViObject handle) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(handle);
        if (found == entries_.end()) return std::nullopt;
        return found->second;
    }

    bool Contains(ViObject handle) {
        std::lock_guard lock(mutex_);
        return entries_.count(handle) > 0;
    }

    // Removes `handle` and, for a manager, everything opened through it. The
    // result lists the newest object first and the manager itself last.
    std::vector<Entry> Remove(ViObject handle) {
        std::lock_guard lock(mutex_);
        std::vector<Entry> removed;
        const auto found = entries_.find(handle);
        if (found == entries_.end()) return removed;
        Entry entry = found->second;
        entries_.erase(found);
        if (entry.kind == Kind::Manager) {
            std::vector<ViObject> children;
            for (const auto &[child, child_entry] : entries_) {
                if (child_entry.manager_handle == handle) children.push_back(child);
            }
            std::sort(children.rbegin(), children.rend());
            for (const ViObject child : children) {
                removed.push_back(entries_.at(child));
                entries_.erase(child);
            }
        }
        removed.push_back(std::move(entry));
        return removed;
    }

    void NoteOpenFailure(ViStatus status) {
        std::lock_guard lock(mutex_);
        library_missing_ = status == VI_ERROR_LIBRARY_NFOUND;
    }

    // The status for a handle that is not open: while no backend could be
    // loaded at all, every operation reports the missing library.
    ViStatus UnknownHandleStatus() {
        std::lock_guard lock(mutex_);
        return library_missing_ && entries_.empty() ? VI_ERROR_LIBRARY_NFOUND : VI_ERROR_INV_OBJECT;
    }

private:
    std::mutex mutex_;
    std::unordered_map<ViObject, Entry> entries_;
    ViObject next_ = 1;
    bool library_missing_ = false;
};

HandleTable &Handles() {
    static HandleTable table;
    return table;
}

std::vector<const Backend *> &Registry() {
    static std::vector<const Backend *> backends = {
#ifdef VQ4210_WITH_SIM
        &kSimBackend,
#endif
#ifdef VQ4210_WITH_USB
        &kUsbBackend,
#endif
        &kReplayBackend,
    };
    return backends;
}

std::mutex &RegistryMutex() {
    static std::mutex mutex;
    return mutex;
}

const Backend *FindBackend(const std::string &name) {
    std::lock_guard lock(RegistryMutex());
    for (const Backend *backend : Registry()) {
        if (backend->name != nullptr && name == backend->name) return backend;
    }
    return nullptr;
}

struct OpenedManager {
    ViStatus status;
    const Backend *backend;
    void *context;
    ViSession native;
};

OpenedManager OpenWith(const Backend *backend, const char *option) {
    OpenedManager opened{VI_ERROR_LIBRARY_NFOUND, backend, nullptr, VI_NULL};
    if (backend != nullptr) opened.status = backend->open_default_rm(option, &opened.context, &opened.native);
    return opened;
}

// The layer's manager for a backend manager that opened. When it cannot be
// made, the backend's manager is closed and released before the failure goes
// on, so that nothing of it is left behind.
std::shared_ptr<Manager> MakeManager(const OpenedManager &opened) {
    try {
        return std::make_shared<Manager>(opened.backend, opened.context);
    } catch (...) {
        opened.backend->close(opened.context, opened.native);
        if (opened.backend->release != nullptr) opened.backend->release(opened.context);
        throw;
    }
}

// Chooses and opens the backend that the setting names (see visa.h).
OpenedManager OpenChosenBackend(const char *setting) {
    if (setting == nullptr || *setting == '\0') {
        OpenedManager opened = OpenWith(&kSystemBackend, "");
        const Backend *fallback = FindBackend("@usb");
        if (opened.status == VI_ERROR_LIBRARY_NFOUND && fallback != nullptr) opened = OpenWith(fallback, "");
        return opened;
    }
    if (setting[0] != '@') return OpenWith(&kSystemBackend, setting);
    const char *colon = std::strchr(setting, ':');
    const std::string name = colon != nullptr ? std::string(setting, colon) : std::string(setting);
    return OpenWith(FindBackend(name), colon != nullptr ? colon + 1 : "");
}

// Hands out a handle for an object the backend has just opened; when the
// table cannot take it, the backend closes the object again.
ViObject Adopt(Entry entry) {
    try {
        return Handles().Add(entry);
    } catch (...) {
        entry.manager->backend->close(entry.manager->context, entry.native);
        throw;
    }
}

// Runs `operation` on the entry of `handle`, an object of `kind` (any kind
// when not given), under its manager's lock. A handle closed while the call
// waited for the lock is no longer open.
template <typename Operation>
ViStatus WithObject(ViObject handle, std::optional<Kind> kind, Operation operation) {
    const std::optional<Entry> entry = Handles().Find(handle);
    if (!entry) return Handles().UnknownHandleStatus();
    if (kind && entry->kind != *kind) return VI_ERROR_NSUP_OPER;
    std::lock_guard lock(entry->manager->mutex);
    if (!Handles().Contains(handle)) return VI_ERROR_INV_OBJECT;
    return operation(*entry, *entry->manager->backend, entry->manager->context);
}

}  // namespace

void RegisterBackend(const Backend &backend) {
    if (backend.name == nullptr || FindBackend(backend.name) != nullptr) return;
    std::lock_guard lock(RegistryMutex());
    Registry().push_back(&backend);
}

ViStatus OpenDefaultRM(const char *setting, ViSession *rm) {
    if (rm == nullptr) return VI_ERROR_INV_PARAMETER;
    *rm = VI_NULL;
    const OpenedManager opened = OpenChosenBackend(setting != nullptr ? setting : std::getenv("VQ4210_VISA"));
    if (opened.status < VI_SUCCESS) {
        Handles().NoteOpenFailure(opened.status);
        return opened.status;
    }
    *rm = Adopt({MakeManager(opened), opened.native, Kind::Manager, VI_NULL});
    return opened.status;
}

ViStatus viOpenDefaultRM(ViSession *rm) { return OpenDefaultRM(nullptr, rm); }

ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char desc[VI_FIND_BUFLEN]) {
    return WithObject(rm, Kind::Manager, [&](const Entry &manager, const Backend &backend, void *context) {
        if (expr == nullptr || list == nullptr || desc == nullptr) return VI_ERROR_INV_PARAMETER;
        *list = VI_NULL;
        ViFindList native = VI_NULL;
        const ViStatus status = backend.find_rsrc(context, manager.native, expr, &native, count, desc);
        if (status < VI_SUCCESS) {
            if (count != nullptr) *count = 0;
            return status;
        }
        *list = Adopt({manager.manager, native, Kind::FindList, rm});
        return status;
    });
}

ViStatus viFindNext(ViFindList list, char desc[VI_FIND_BUFLEN]) {
    return WithObject(list, Kind::FindList, [&](const Entry &entry, const Backend &backend, void *context) {
        if (desc == nullptr) return VI_ERROR_INV_PARAMETER;
        return backend.find_next(context, entry.native, desc);
    });
}

ViStatus viOpen(ViSession rm, const char *rsrc, ViUInt32 accessMode, ViUInt32 openTimeoutMs, ViSession *session) {
    return WithObject(rm, Kind::Manager, [&](const Entry &manager, const Backend &backend, void *context) {
        if (rsrc == nullptr || session == nullptr) return VI_ERROR_INV_PARAMETER;
        *session = VI_NULL;
        ViSession native = VI_NULL;
        const ViStatus status = backend.open(context, manager.native, rsrc, accessMode, openTimeoutMs, &native);
        if (status < VI_SUCCESS) return status;
        *session = Adopt({manager.manager, native, Kind::Session, rm});
        return status;
    });
}

ViStatus viSetAttribute(ViObject obj, ViAttr attr, ViAttrState value) {
    return WithObject(obj, std::nullopt, [&](const Entry &entry, const Backend &backend, void *context) {
        return backend.set_attribute(context, entry.native, attr, value);
    });
}

ViStatus viSetBuf(ViSession session, ViUInt16 mask, ViUInt32 size) {
    return WithObject(session, Kind::Session, [&](const Entry &entry, const Backend &backend, void *context) {
        return backend.set_buf(context, entry.native, mask, size);
    });
}

ViStatus viFlush(ViSession session, ViUInt16 mask) {
    return WithObject(session, Kind::Session, [&](const Entry &entry, const Backend &backend, void *context) {
        return backend.flush(context, entry.native, mask);
    });
}

ViStatus viWrite(ViSession session, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    ViUInt32 written = 0;
    const ViStatus status =
        WithObject(session, Kind::Session, [&](const Entry &entry, const Backend &backend, void *context) {
            if (buf == nullptr && count > 0) return VI_ERROR_INV_PARAMETER;
            return backend.write(context, entry.native, buf, count, &written);
        });
    if (retCount != nullptr) *retCount = written;
    return status;
}

ViStatus viRead(ViSession session, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    ViUInt32 received = 0;
    const ViStatus status =
        WithObject(session, Kind::Session, [&](const Entry &entry, const Backend &backend, void *context) {
            if (buf == nullptr && count > 0) return VI_ERROR_INV_PARAMETER;
            return backend.read(context, entry.native, buf, count, &received);
        });
    if (retCount != nullptr) *retCount = received;
    return status;
}

ViStatus DescribeSession(ViSession session, std::string &text) {
    text.clear();
    return WithObject(session, Kind::Session, [&](const Entry &entry, const Backend &backend, void *context) {
        return backend.describe != nullptr ? backend.describe(context, entry.native, text) : VI_ERROR_NSUP_OPER;
    });
}

ViStatus viClose(ViObject obj) {
    const std::vector<Entry> removed = Handles().Remove(obj);
    if (removed.empty()) return Handles().UnknownHandleStatus();
    const std::shared_ptr<Manager> manager = removed.back().manager;
    std::lock_guard lock(manager->mutex);
    ViStatus status = VI_SUCCESS;
    for (const Entry &entry : removed) status = manager->backend->close(manager->context, entry.native);
    return status;
}

}  // namespace vq::visa
