// The VISA layer: handles, backend choice, and the nine operations routed to
// the backend that opened each object.
#include "platform/visa.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/visa_backend.h"

namespace vq::visa {
namespace {

// Decides which operations an object allows: finding and opening need a manager, transfers and
// buffer calls a session, while viSetAttribute and viClose take any of the three.
enum class Kind { Manager, Session, FindList };

// What is needed to route a call on one layer handle. Lookups hand out copies, so the backend is
// called without the table's lock held.
struct Entry {
    const Backend *backend;
    // Filled in by the backend when the manager is opened and shared by everything opened through
    // that manager, so it may be released only after all of them are closed.
    void *context;
    // The backend's own handle. Callers get the layer handle instead, so equal numbers from two
    // backends cannot be confused.
    ViObject native;
    Kind kind;
    ViSession manager;  // the layer handle of the manager it belongs to (its own for a manager)
};

// Handles are counted up from 1 and never reused, so a stale handle can never
// reach an object that was opened later.
class HandleTable {
public:
    ViObject Add(const Entry &entry) {
        std::lock_guard lock(mutex_);
        const ViObject handle = next_++;
        Entry stored = entry;
        // A manager's own handle is known only here, so the caller passes VI_NULL for it.
        if (stored.kind == Kind::Manager) stored.manager = handle;
        entries_.emplace(handle, stored);
        library_missing_ = false;
        return handle;
    }

    std::optional<Entry> Find(ViObject handle) {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(handle);
        if (found == entries_.end()) return std::nullopt;
        return found->second;
    }

    // Removes `handle` and, for a manager, everything opened through it. The
    // result lists the newest object first and the manager itself last.
    std::vector<Entry> Remove(ViObject handle) {
        std::lock_guard lock(mutex_);
        std::vector<Entry> removed;
        const auto found = entries_.find(handle);
        if (found == entries_.end()) return removed;
        const Entry entry = found->second;
        // Erased before the search for children: a manager names itself as its manager and would
        // otherwise be listed twice.
        entries_.erase(found);
        if (entry.kind == Kind::Manager) {
            // The handles are collected first because erasing an entry inside the loop over the
            // map would invalidate the loop's iterator.
            std::vector<ViObject> children;
            for (const auto &[child, child_entry] : entries_) {
                if (child_entry.manager == handle) children.push_back(child);
            }
            // Sorting through reverse iterators gives descending order. Handles count up, so the
            // largest is the newest: children 2, 5 and 3 are removed as 5, 3, 2.
            std::sort(children.rbegin(), children.rend());
            for (const ViObject child : children) {
                removed.push_back(entries_.at(child));
                entries_.erase(child);
            }
        }
        removed.push_back(entry);
        return removed;
    }

    void NoteOpenFailure(ViStatus status) {
        std::lock_guard lock(mutex_);
        // Follows the latest failure: a failed open with another status clears the flag again, as
        // does Add.
        library_missing_ = status == VI_ERROR_LIBRARY_NFOUND;
    }

    // The status for a handle that is not open: while no backend could be
    // loaded at all, every operation reports the missing library.
    ViStatus UnknownHandleStatus() {
        std::lock_guard lock(mutex_);
        // Both conditions are needed: while some object is still open a backend did load, so an
        // unknown handle is then reported as an invalid object.
        return library_missing_ && entries_.empty() ? VI_ERROR_LIBRARY_NFOUND : VI_ERROR_INV_OBJECT;
    }

private:
    std::mutex mutex_;
    std::unordered_map<ViObject, Entry> entries_;
    ViObject next_ = 1;
    bool library_missing_ = false;
};

// Built on first use, which the language makes thread-safe, so it does not depend on the order in
// which static objects are initialized.
HandleTable &Handles() {
    static HandleTable table;
    return table;
}

// The backends that can be chosen by name. kSystemBackend is not among them; OpenChosenBackend
// reaches it directly.
std::vector<const Backend *> &Registry() {
    static std::vector<const Backend *> backends = {
#ifdef VQ4210_WITH_SIM
        &kSimBackend,
#endif
#ifdef VQ4210_WITH_USB
        &kUsbBackend,
#endif
    };
    return backends;
}

const Backend *FindBackend(const std::string &name) {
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

// A null backend, from a name that FindBackend does not know, gives the same status as a library
// that is not found.
OpenedManager OpenWith(const Backend *backend, const char *option) {
    OpenedManager opened{VI_ERROR_LIBRARY_NFOUND, backend, nullptr, VI_NULL};
    if (backend != nullptr) opened.status = backend->open_default_rm(option, &opened.context, &opened.native);
    return opened;
}

// Chooses and opens the backend that the setting names (see visa.h).
OpenedManager OpenChosenBackend(const char *setting) {
    // With no setting the system library goes first. The fallback is tried only when that library
    // is not found; any other failure of the system backend stays the result.
    if (setting == nullptr || *setting == '\0') {
        OpenedManager opened = OpenWith(&kSystemBackend, "");
        const Backend *fallback = FindBackend("@usb");
        if (opened.status == VI_ERROR_LIBRARY_NFOUND && fallback != nullptr) opened = OpenWith(fallback, "");
        return opened;
    }
    // Without a leading @ the whole setting is the system backend's option. With one, the first
    // colon splits it: "@usb:abc" opens the backend "@usb" with option "abc", and plain "@usb"
    // passes an empty option.
    if (setting[0] != '@') return OpenWith(&kSystemBackend, setting);
    const char *colon = std::strchr(setting, ':');
    const std::string name = colon != nullptr ? std::string(setting, colon) : std::string(setting);
    return OpenWith(FindBackend(name), colon != nullptr ? colon + 1 : "");
}

// Looks up `handle` for an operation allowed on objects of `kind`.
ViStatus Lookup(ViObject handle, std::optional<Kind> kind, Entry &entry) {
    // `entry` is written only on success, and an empty `kind` admits every object.
    const std::optional<Entry> found = Handles().Find(handle);
    if (!found) return Handles().UnknownHandleStatus();
    if (kind && found->kind != *kind) return VI_ERROR_NSUP_OPER;
    entry = *found;
    return VI_SUCCESS;
}

// Looks up the session of a write or read and checks its buffer.
ViStatus LookupTransfer(ViSession session, const unsigned char *buf, ViUInt32 count, Entry &entry) {
    if (const ViStatus status = Lookup(session, Kind::Session, entry); status != VI_SUCCESS) return status;
    // A null buffer is accepted for a transfer of no bytes.
    return buf == nullptr && count > 0 ? VI_ERROR_INV_PARAMETER : VI_SUCCESS;
}

std::atomic<TraceHandler> trace_handler{nullptr};

void Trace(Transfer transfer, ViSession session, const unsigned char *bytes, ViUInt32 count, ViStatus status) {
    // Loaded once into a local, so that a handler taken out by another thread between the test and
    // the call cannot lead to a call through null.
    if (const TraceHandler handler = trace_handler.load(); handler != nullptr) {
        handler(transfer, session, bytes, count, status);
    }
}

}  // namespace

// Only the address is kept, so the backend must outlive its use here. The first backend under a
// name wins; a later one with that name is ignored.
void RegisterBackend(const Backend &backend) {
    if (backend.name != nullptr && FindBackend(backend.name) == nullptr) Registry().push_back(&backend);
}

ViStatus viOpenDefaultRM(ViSession *rm) {
    if (rm == nullptr) return VI_ERROR_INV_PARAMETER;
    *rm = VI_NULL;
    // The environment is read at each open, so a changed setting applies to the next manager and
    // leaves open ones on their backend.
    const OpenedManager opened = OpenChosenBackend(std::getenv("VQ4210_VISA"));
    // VISA errors are negative. A positive status is a warning: the manager is still added and the
    // warning returned.
    if (opened.status < VI_SUCCESS) {
        Handles().NoteOpenFailure(opened.status);
        return opened.status;
    }
    *rm = Handles().Add({opened.backend, opened.context, opened.native, Kind::Manager, VI_NULL});
    return opened.status;
}

ViStatus viFindRsrc(ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char desc[VI_FIND_BUFLEN]) {
    Entry manager{};
    if (const ViStatus status = Lookup(rm, Kind::Manager, manager); status != VI_SUCCESS) return status;
    if (expr == nullptr || list == nullptr || desc == nullptr) return VI_ERROR_INV_PARAMETER;
    *list = VI_NULL;
    // The backend writes its handle to a local, and the caller's list stays VI_NULL unless the
    // search succeeds.
    ViFindList native = VI_NULL;
    const ViStatus status = manager.backend->find_rsrc(manager.context, manager.native, expr, &native, count, desc);
    if (status < VI_SUCCESS) {
        if (count != nullptr) *count = 0;
        return status;
    }
    *list = Handles().Add({manager.backend, manager.context, native, Kind::FindList, rm});
    return status;
}

// The session takes over the manager's backend and context, and `rm` is stored with it so that
// closing the manager closes the session too.
ViStatus viOpen(ViSession rm, const char *rsrc, ViUInt32 accessMode, ViUInt32 openTimeoutMs, ViSession *session) {
    Entry manager{};
    if (const ViStatus status = Lookup(rm, Kind::Manager, manager); status != VI_SUCCESS) return status;
    if (rsrc == nullptr || session == nullptr) return VI_ERROR_INV_PARAMETER;
    *session = VI_NULL;
    ViSession native = VI_NULL;
    const ViStatus status =
        manager.backend->open(manager.context, manager.native, rsrc, accessMode, openTimeoutMs, &native);
    if (status < VI_SUCCESS) return status;
    *session = Handles().Add({manager.backend, manager.context, native, Kind::Session, rm});
    return status;
}

ViStatus viSetAttribute(ViObject obj, ViAttr attr, ViAttrState value) {
    Entry entry{};
    if (const ViStatus status = Lookup(obj, std::nullopt, entry); status != VI_SUCCESS) return status;
    return entry.backend->set_attribute(entry.context, entry.native, attr, value);
}

ViStatus viSetBuf(ViSession session, ViUInt16 mask, ViUInt32 size) {
    Entry entry{};
    if (const ViStatus status = Lookup(session, Kind::Session, entry); status != VI_SUCCESS) return status;
    return entry.backend->set_buf(entry.context, entry.native, mask, size);
}

ViStatus viFlush(ViSession session, ViUInt16 mask) {
    Entry entry{};
    if (const ViStatus status = Lookup(session, Kind::Session, entry); status != VI_SUCCESS) return status;
    return entry.backend->flush(entry.context, entry.native, mask);
}

ViStatus viWrite(ViSession session, const unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    Entry entry{};
    ViUInt32 written = 0;
    ViStatus status = LookupTransfer(session, buf, count, entry);
    if (status == VI_SUCCESS) status = entry.backend->write(entry.context, entry.native, buf, count, &written);
    if (retCount != nullptr) *retCount = written;
    // Refused calls are traced as well, with the layer handle and their status. For a null buffer
    // the count is given as 0, so that a handler does not read from it.
    Trace(Transfer::Write, session, buf, buf != nullptr ? count : 0, status);
    return status;
}

ViStatus viRead(ViSession session, unsigned char *buf, ViUInt32 count, ViUInt32 *retCount) {
    Entry entry{};
    ViUInt32 received = 0;
    ViStatus status = LookupTransfer(session, buf, count, entry);
    if (status == VI_SUCCESS) status = entry.backend->read(entry.context, entry.native, buf, count, &received);
    if (retCount != nullptr) *retCount = received;
    // Traces the bytes received, not the room in the buffer, whose remainder this read did not
    // fill.
    Trace(Transfer::Read, session, buf, received, status);
    return status;
}

TraceHandler SetTraceHandler(TraceHandler handler) { return trace_handler.exchange(handler); }

ViStatus viClose(ViObject obj) {
    // The entries leave the table before the backend closes them, so a second close of the same
    // handle, also from another thread, finds nothing.
    const std::vector<Entry> removed = Handles().Remove(obj);
    if (removed.empty()) return Handles().UnknownHandleStatus();
    ViStatus status = VI_SUCCESS;
    // The object asked for comes last, so its status is the one returned: closing manager 1 with
    // sessions 2 and 3 closes 3, 2, 1 and returns the status of 1.
    for (const Entry &entry : removed) status = entry.backend->close(entry.context, entry.native);
    const Entry &closed = removed.back();
    if (closed.kind == Kind::Manager && closed.backend->release != nullptr) closed.backend->release(closed.context);
    return status;
}

}  // namespace vq::visa
