// The table of operations that every VISA backend provides, one file per
// backend. The layer (visa.cpp) owns the handles that callers see and maps each
// to its backend, the backend's context and the backend's own object id; a
// backend sees only its own ids. The layer always passes valid pointers for
// every output but the count of find_rsrc, and an object id it got from this
// backend and has not closed yet.
//
// Threading: the layer calls the operations of one resource manager (the
// manager and everything opened through it) one at a time, under that
// manager's lock; operations of different managers may run at the same time
// in different threads, so whatever a backend shares between its managers (a
// device, the lock on a resource) it guards itself.
//
// Entries: `name` is null for the system backend alone, `release` and
// `describe` may be null; every other entry is required.
#pragma once

#include <string>

#include "visa/visa.h"

namespace vq::visa {

struct Backend {
    // Selector in VQ4210_VISA ("@sim"); null for the system backend, which is
    // reached by library path or by the standard names.
    const char *name;

    // Opens a resource manager. `option` is the text after "@name:" (empty when
    // there is none) or, for the system backend, the library to load (empty:
    // the standard names). On success stores the backend's state for this
    // manager and everything opened through it in *context and its id in *rm.
    // No library or device layer to reach: VI_ERROR_LIBRARY_NFOUND.
    ViStatus (*open_default_rm)(const char *option, void **context, ViSession *rm);

    // Finds the resources that match `expr` (the resource-expression syntax of
    // VISA); stores a find-list id, the number of matches unless `count` is
    // null (the caller's pointer, passed as given), and the first match (at
    // most VI_FIND_BUFLEN bytes with its zero). No match:
    // VI_ERROR_RSRC_NFOUND; malformed: VI_ERROR_INV_EXPR.
    ViStatus (*find_rsrc)(void *context, ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc);

    // Stores the next match of find list `list` in `desc`; none left:
    // VI_ERROR_RSRC_NFOUND; a backend that cannot list further matches:
    // VI_ERROR_NSUP_OPER.
    ViStatus (*find_next)(void *context, ViFindList list, char *desc);

    // Opens a session to `rsrc`. VI_EXCLUSIVE_LOCK while another session holds
    // the resource: VI_ERROR_RSRC_LOCKED.
    ViStatus (*open)(void *context, ViSession rm, const char *rsrc, ViUInt32 access_mode, ViUInt32 timeout_ms,
                     ViSession *session);

    // Sets one attribute; one the backend does not know: VI_ERROR_NSUP_ATTR.
    ViStatus (*set_attribute)(void *context, ViObject obj, ViAttr attr, ViAttrState value);

    // Sizes the formatted-I/O buffers named by `mask`.
    ViStatus (*set_buf)(void *context, ViSession session, ViUInt16 mask, ViUInt32 size);

    // Flushes the formatted-I/O buffers named by `mask`.
    ViStatus (*flush)(void *context, ViSession session, ViUInt16 mask);

    // Writes `count` bytes unaltered as one message, END on its last byte;
    // stores the bytes written in *ret_count.
    ViStatus (*write)(void *context, ViSession session, const unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count);

    // Reads at most `count` bytes; ends at END (VI_SUCCESS), at the termination
    // character when enabled (VI_SUCCESS_TERM_CHAR), at the count
    // (VI_SUCCESS_MAX_CNT) or at the time-out (VI_ERROR_TMO); *ret_count holds
    // the bytes stored in every case.
    ViStatus (*read)(void *context, ViSession session, unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count);

    // Closes one session, find list or resource manager. The layer closes what
    // a manager opened before the manager itself.
    ViStatus (*close)(void *context, ViObject obj);

    // Releases *context after its resource manager was closed.
    void (*release)(void *context);

    // Describes `session` for people in `text` (a replay: where it diverged)
    // and gives the status that goes with it. May be null: nothing to say.
    ViStatus (*describe)(void *context, ViSession session, std::string &text) = nullptr;
};

// The backend that loads an installed VISA library at run time.
extern const Backend kSystemBackend;

#ifdef VQ4210_WITH_SIM
// The simulated instruments, in process: "@sim" a VQ4220, "@sim:VQ4210" a
// VQ4210, "@sim:VQ4220,VQ4210" one of each (see sim_backend.h).
extern const Backend kSimBackend;
#endif

#ifdef VQ4210_WITH_USB
// The built-in USBTMC backend over libusb ("@usb").
extern const Backend kUsbBackend;
#endif

// Answers as a recorded instrument did: "@replay:FILE" checks every write
// against the recording, "@replay:lenient:FILE" only its header (see
// replay_backend.h).
extern const Backend kReplayBackend;

// Makes a further backend selectable by its name (tests add a scripted one).
void RegisterBackend(const Backend &backend);

}  // namespace vq::visa
