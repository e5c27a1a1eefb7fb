// The VISA layer: handles, backend choice, and the nine operations routed to
// the backend that opened each object.
#include "visa/visa.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/handle_table.h"
#include "visa/backend.h"

namespace vq::visa {
namespace {

enum class Kind { Manager, Session, FindList };

struct Object;

// One open resource manager, shared by the objects opened through it; its
// context is released when the last of them is gone, so that a call still
// running on it never meets a released context. On cache lines of its own,
// as threads on different managers lock their mutexes at once.
struct alignas(handles::kCacheLine) Manager {
    Manager(const Backend *backend, void *context) : backend(backend), context(context) {}
    ~Manager() {
        if (backend->release != nullptr) backend->release(context);
    }
    Manager(const Manager &) = delete;
    Manager &operator=(const Manager &) = delete;

    const Backend *backend;
    void *context;
    std::mutex mutex;  // held for every backend call on the manager's objects
    // What was opened through it and is still open, oldest first; under
    // mutex. The handle table keeps each alive while it is open (a manager
    // that held them would never be released).
    std::vector<Object *> opened;
};

// A manager, session or find list of a backend, as its handle reaches it.
// On cache lines of its own, as every lookup counts a holder of it.
struct alignas(handles::kCacheLine) Object {
    std::shared_ptr<Manager> manager;
    ViObject native;
    Kind kind;
    ViObject handle = VI_NULL;  // set once it has one, under the manager's mutex for what a manager opened
    bool open = true;           // false once closed in its backend; under the manager's mutex
};

// Handles are counted up from 1 and never reused (platform/handle_table.h);
// a lookup takes no lock that calls on other objects contend for.
class HandleTable {
public:
    ViObject Add(std::shared_ptr<Object> object) {
        const ViObject handle = table_.Add(std::move(object));
        library_missing_.store(false, std::memory_order_relaxed);
        return handle;
    }

    std::shared_ptr<Object> Find(ViObject handle) const { return table_.Find(handle); }
    std::shared_ptr<Object> Remove(ViObject handle) { return table_.Remove(handle); }

    void NoteOpenFailure(ViStatus status) {
        library_missing_.store(status == VI_ERROR_LIBRARY_NFOUND, std::memory_order_relaxed);
    }

    // The status for a handle that is not open: while no backend could be
    // loaded at all, every operation reports the missing library.
    ViStatus UnknownHandleStatus() const {
        return library_missing_.load(std::memory_order_relaxed) && table_.empty() ? VI_ERROR_LIBRARY_NFOUND
                                                                                  : VI_ERROR_INV_OBJECT;
    }

private:
    handles::Table<Object> table_;
    std::atomic<bool> library_missing_{false};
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

// Closes an object of `manager` in its backend; the status of that close.
ViStatus CloseInBackend(Object &object) {
    object.open = false;
    return object.manager->backend->close(object.manager->context, object.native);
}

// Hands out a handle for an object the backend has just opened (for what a
// manager opened, under the manager's mutex, and listed as open through it);
// when the layer cannot take it, the backend closes the object again.
ViStatus Adopt(const std::shared_ptr<Manager> &manager, ViObject native, Kind kind, ViObject *handle) {
    std::shared_ptr<Object> object;
    try {
        object = std::make_shared<Object>(Object{manager, native, kind});
        if (kind != Kind::Manager) manager->opened.push_back(object.get());
    } catch (...) {
        manager->backend->close(manager->context, native);
        throw;
    }
    try {
        object->handle = Handles().Add(object);
    } catch (...) {
        object->handle = VI_NULL;
    }
    if (object->handle == VI_NULL) {
        if (kind != Kind::Manager) manager->opened.pop_back();
        CloseInBackend(*object);
        return VI_ERROR_ALLOC;
    }
    *handle = object->handle;
    return VI_SUCCESS;
}

// Runs `operation` on the object of `handle`, one of `kind` (any kind when
// not given), under its manager's lock. An object closed while the call
// waited for the lock is no longer open.
template <typename Operation>
ViStatus WithObject(ViObject handle, std::optional<Kind> kind, Operation operation) {
    const std::shared_ptr<Object> object = Handles().Find(handle);
    if (object == nullptr) return Handles().UnknownHandleStatus();
    if (kind && object->kind != *kind) return VI_ERROR_NSUP_OPER;
    Manager &manager = *object->manager;
    std::lock_guard lock(manager.mutex);
    if (!object->open) return VI_ERROR_INV_OBJECT;
    return operation(*object, *manager.backend, manager.context);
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
    const ViStatus adopted = Adopt(MakeManager(opened), opened.native, Kind::Manager, rm);
    return adopted != VI_SUCCESS ? adopted : opened.status;
}

ViStatus viOpenDefaultRM(ViSession *rm) { return OpenDefaultRM(nullptr, rm); }

ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char desc[VI_FIND_BUFLEN]) {
    return WithObject(rm, Kind::Manager, [&](const Object &manager, const Backend &backend, void *context) {
        if (expr == nullptr || list == nullptr || desc == nullptr) return VI_ERROR_INV_PARAMETER;
        *list = VI_NULL;
        ViFindList native = VI_NULL;
        const ViStatus status = backend.find_rsrc(context, manager.native, expr, &native, count, desc);
        if (status < VI_SUCCESS) {
            if (count != nullptr) *count = 0;
            return status;
        }
        const ViStatus adopted = Adopt(manager.manager, native, Kind::FindList, list);
        return adopted != VI_SUCCESS ? adopted : status;
    });
}

ViStatus viFindNext(ViFindList list, char desc[VI_FIND_BUFLEN]) {
    return WithObject(list, Kind::FindList, [&](const Object &object, const Backend &backend, void *context) {
        if (desc == nullptr) return VI_ERROR_INV_PARAMETER;
        return backend.find_next(context, object.native, desc);
    });
}

ViStatus viOpen(ViSession rm, const char *rsrc, ViUInt32 accessMode, ViUInt32 openTimeoutMs, ViSession *session) {
    return WithObject(rm, Kind::Manager, [&](const Object &manager, const Backend &backend, void *context) {
        if (rsrc == nullptr || session == nullptr) return VI_ERROR_INV_PARAMETER;
        *session = VI_NULL;
        ViSession native = VI_NULL;
        const ViStatus status = backend.open(context, manager.native, rsrc, accessMode, openTimeoutMs, &native);
        if (status < VI_SUCCESS) return status;
        const ViStatus adopted = Adopt(manager.manager, native, Kind::Session, session);
        return adopted != VI_SUCCESS ? adopted : status;
    });
}

ViStatus viSetAttribute(ViObject obj, ViAttr attr, ViAttrState value) {
    return WithObject(obj, std::nullopt, [&](const Object &object, const Backend &backend, void *context) {
        return backend.set_attribute(context, object.native, attr, value);
    });
}

ViStatus viSetBuf(ViSession session, ViUInt16 mask, ViUInt32 size) {
    return WithObject(session, Kind::Session, [&](const Object &object, const Backend &backend, void *context) {
        return backend.set_buf(context, object.native, mask, size);
    });
}

ViStatus viFlush(ViSession session, ViUInt16 mask) {
    return WithObject(session, Kind::Session, [&](const Object &object, const Backend &backend, void *context) {
        return backend.flush(context, object.native, mask);
    });
}

ViStatus viWrite(ViSession session, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    ViUInt32 written = 0;
    const ViStatus status =
        WithObject(session, Kind::Session, [&](const Object &object, const Backend &backend, void *context) {
            if (buf == nullptr && count > 0) return VI_ERROR_INV_PARAMETER;
            return backend.write(context, object.native, buf, count, &written);
        });
    if (retCount != nullptr) *retCount = written;
    return status;
}

ViStatus viRead(ViSession session, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    ViUInt32 received = 0;
    const ViStatus status =
        WithObject(session, Kind::Session, [&](const Object &object, const Backend &backend, void *context) {
            if (buf == nullptr && count > 0) return VI_ERROR_INV_PARAMETER;
            return backend.read(context, object.native, buf, count, &received);
        });
    if (retCount != nullptr) *retCount = received;
    return status;
}

ViStatus DescribeSession(ViSession session, std::string &text) {
    text.clear();
    return WithObject(session, Kind::Session, [&](const Object &object, const Backend &backend, void *context) {
        return backend.describe != nullptr ? backend.describe(context, object.native, text) : VI_ERROR_NSUP_OPER;
    });
}

// Closing a manager closes what was opened through it, newest first, then
// the manager; its result is the status of the manager's close.
ViStatus viClose(ViObject obj) {
    const std::shared_ptr<Object> object = Handles().Remove(obj);
    if (object == nullptr) return Handles().UnknownHandleStatus();
    Manager &manager = *object->manager;
    std::lock_guard lock(manager.mutex);
    // Closed meanwhile with its manager.
    if (!object->open) return VI_ERROR_INV_OBJECT;
    if (object->kind == Kind::Manager) {
        for (auto opened = manager.opened.rbegin(); opened != manager.opened.rend(); ++opened) {
            // Held until closed; a close of it that waits for the lock holds it too.
            const std::shared_ptr<Object> removed = Handles().Remove((*opened)->handle);
            CloseInBackend(**opened);
        }
        manager.opened.clear();
    } else {
        std::erase(manager.opened, object.get());
    }
    return CloseInBackend(*object);
}

}  // namespace vq::visa
