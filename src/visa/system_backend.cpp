// System backend: an installed VISA library, loaded at run time, so that the
// driver loads and reports VI_ERROR_LIBRARY_NFOUND on a machine without one.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "visa/backend.h"

#if defined(_WIN32)
#include <windows.h>
// VISA's entry points use stdcall on Windows. In a 32-bit process, a call through a pointer type
// with another convention would unbalance the stack.
#define VQ_VISA_CALL __stdcall
#else
#include <dlfcn.h>
#define VQ_VISA_CALL
#endif

namespace vq::visa {
namespace {

#if defined(_WIN32) && defined(_WIN64)
constexpr std::array kStandardNames = {"visa64.dll", "visa32.dll"};
#elif defined(_WIN32)
constexpr std::array kStandardNames = {"visa32.dll"};
#elif defined(__APPLE__)
constexpr std::array kStandardNames = {"/Library/Frameworks/VISA.framework/VISA"};
#else
constexpr std::array kStandardNames = {"libvisa.so.0", "libvisa.so", "librsvisa.so", "libiovisa.so"};
#endif

#if defined(_WIN32)
void *OpenLibrary(const char *name) { return reinterpret_cast<void *>(LoadLibraryA(name)); }
// Has to run straight after the failed load, because GetLastError holds only the thread's latest
// error code.
std::string LoaderError() {
    char text[256] = {};
    const DWORD code = GetLastError();
    // Without FORMAT_MESSAGE_IGNORE_INSERTS, a message with placeholders such as %1 would look for
    // arguments, and none are passed here.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                   nullptr);
    std::string reason = text;
    // System messages usually end in a line break, which would split the one-line list that
    // DescribeLibraryFailure builds.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason.empty() ? "error " + std::to_string(code) : reason;
}
void *FindSymbol(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void CloseLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
// RTLD_NOW makes a library with unresolved functions fail here, where a reason can be reported,
// and not at a later call. RTLD_LOCAL keeps its symbols from being used to resolve libraries
// loaded afterwards.
void *OpenLibrary(const char *name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
std::string LoaderError() {
    // dlerror clears the error it returns, so it is called once and the result kept. It gives null
    // when no error is pending, and a std::string cannot be built from null.
    const char *reason = dlerror();
    return reason != nullptr ? reason : "unknown reason";
}
void *FindSymbol(void *library, const char *name) { return dlsym(library, name); }
void CloseLibrary(void *library) { dlclose(library); }
#endif

// The operations of one loaded library, with their standard signatures. The
// nine the driver needs to open and drive an instrument are required;
// viFindNext, which only a listing of every match needs, may be missing.
struct VisaLibrary {
    // Owned by this object. Once the destructor has unloaded the library, the function pointers
    // below lead nowhere, so the object must outlive each call made through them.
    void *handle = nullptr;
    ViStatus(VQ_VISA_CALL *viOpenDefaultRM)(ViSession *);
    ViStatus(VQ_VISA_CALL *viFindRsrc)(ViSession, const char *, ViFindList *, ViUInt32 *, char *);
    ViStatus(VQ_VISA_CALL *viFindNext)(ViFindList, char *);
    ViStatus(VQ_VISA_CALL *viOpen)(ViSession, const char *, ViUInt32, ViUInt32, ViSession *);
    ViStatus(VQ_VISA_CALL *viSetAttribute)(ViObject, ViAttr, ViAttrState);
    ViStatus(VQ_VISA_CALL *viSetBuf)(ViSession, ViUInt16, ViUInt32);
    ViStatus(VQ_VISA_CALL *viFlush)(ViSession, ViUInt16);
    ViStatus(VQ_VISA_CALL *viWrite)(ViSession, const unsigned char *, ViUInt32, ViUInt32 *);
    ViStatus(VQ_VISA_CALL *viRead)(ViSession, unsigned char *, ViUInt32, ViUInt32 *);
    ViStatus(VQ_VISA_CALL *viClose)(ViObject);

    ~VisaLibrary() {
        // The handle is still null when Load gives up because the library did not open.
        if (handle != nullptr) CloseLibrary(handle);
    }
};

// Resolves `name` into `function`; when it is missing, `missing` names it.
template <typename Function>
bool Resolve(void *library, const char *name, Function &function, std::string &missing) {
    // The cast takes its type from the member passed in, so the declarations in VisaLibrary alone
    // decide how a function is called; the lookup by name cannot detect a wrong signature.
    function = reinterpret_cast<Function>(FindSymbol(library, name));
    if (function == nullptr) missing = name;
    return function != nullptr;
}

// Loads `name` and resolves all its operations; null when either fails, and
// then `failure` says why.
std::unique_ptr<VisaLibrary> Load(const char *name, std::string &failure) {
    auto library = std::make_unique<VisaLibrary>();
    library->handle = OpenLibrary(name);
    if (library->handle == nullptr) {
        failure = LoaderError();
        return nullptr;
    }
    void *h = library->handle;
    std::string missing;
    // The chain stops at the first operation that is not found, so `missing` holds exactly that
    // name.
    const bool complete =
        Resolve(h, "viOpenDefaultRM", library->viOpenDefaultRM, missing) &&
        Resolve(h, "viFindRsrc", library->viFindRsrc, missing) && Resolve(h, "viOpen", library->viOpen, missing) &&
        Resolve(h, "viSetAttribute", library->viSetAttribute, missing) &&
        Resolve(h, "viSetBuf", library->viSetBuf, missing) && Resolve(h, "viFlush", library->viFlush, missing) &&
        Resolve(h, "viWrite", library->viWrite, missing) && Resolve(h, "viRead", library->viRead, missing) &&
        Resolve(h, "viClose", library->viClose, missing);
    if (!complete) failure = std::string(name) + " has no operation " + missing;
    std::string optional;
    // The result is ignored on purpose: without the symbol the pointer is null, which FindNext
    // tests for.
    Resolve(h, "viFindNext", library->viFindNext, optional);
    // When an operation is missing, the local `library` is destroyed on return, which unloads it
    // again.
    return complete ? std::move(library) : nullptr;
}

// The library `option` names, else the first of the standard names that
// loads; `failures` collects why each one tried did not.
std::unique_ptr<VisaLibrary> LoadNamedOrStandard(const char *option, std::vector<std::string> &failures) {
    std::string failure;
    // A named library that fails is not replaced by a standard one; the caller gets null and that
    // single reason.
    if (*option != '\0') {
        auto library = Load(option, failure);
        if (!library) failures.push_back(failure);
        return library;
    }
    for (const char *name : kStandardNames) {
        // A library that opens but lacks a required operation counts as a failure too, and the
        // search goes on to the next name.
        if (auto library = Load(name, failure)) return library;
        failures.push_back(failure);
    }
    return nullptr;
}

VisaLibrary &Library(void *context) { return *static_cast<VisaLibrary *>(context); }

// On success `*context` takes over the library, and Release must be called on it to unload it. On
// an error the library is unloaded on return and `*context` is left untouched.
ViStatus OpenDefaultRM(const char *option, void **context, ViSession *rm) {
    std::vector<std::string> failures;
    std::unique_ptr<VisaLibrary> library = LoadNamedOrStandard(option, failures);
    // The reasons are dropped here; DescribeLibraryFailure searches again to collect them.
    if (!library) return VI_ERROR_LIBRARY_NFOUND;
    const ViStatus status = library->viOpenDefaultRM(rm);
    // VISA errors are negative and warnings positive, so an open that completes with a warning
    // still keeps the library.
    if (status >= VI_SUCCESS) *context = library.release();
    return status;
}

// Session and list ids are the library's own and pass through unchanged, as do its status codes;
// the same holds for the other forwarding functions below.
ViStatus FindRsrc(void *context, ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    return Library(context).viFindRsrc(rm, expr, list, count, desc);
}

// Without the library's viFindNext a find list gives no further match.
ViStatus FindNext(void *context, ViFindList list, char *desc) {
    const VisaLibrary &library = Library(context);
    return library.viFindNext != nullptr ? library.viFindNext(list, desc) : VI_ERROR_NSUP_OPER;
}

ViStatus Open(void *context, ViSession rm, const char *rsrc, ViUInt32 mode, ViUInt32 timeout, ViSession *session) {
    return Library(context).viOpen(rm, rsrc, mode, timeout, session);
}

ViStatus SetAttribute(void *context, ViObject obj, ViAttr attr, ViAttrState value) {
    return Library(context).viSetAttribute(obj, attr, value);
}

ViStatus SetBuf(void *context, ViSession session, ViUInt16 mask, ViUInt32 size) {
    return Library(context).viSetBuf(session, mask, size);
}

ViStatus Flush(void *context, ViSession session, ViUInt16 mask) { return Library(context).viFlush(session, mask); }

ViStatus Write(void *context, ViSession session, const unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    return Library(context).viWrite(session, buf, count, ret_count);
}

ViStatus Read(void *context, ViSession session, unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    return Library(context).viRead(session, buf, count, ret_count);
}

// Closing the resource manager's id leaves the library loaded; only Release unloads it.
ViStatus Close(void *context, ViObject obj) { return Library(context).viClose(obj); }

// Unloads the library through ~VisaLibrary without closing any session first.
void Release(void *context) { delete static_cast<VisaLibrary *>(context); }

}  // namespace

// Runs the whole search anew, loading libraries and unloading them again, so the answer reflects
// the machine as it is now. Null counts as an empty option. If any candidate loads, the result is
// empty, even when earlier names failed or when viOpenDefaultRM was what had refused.
std::string DescribeLibraryFailure(const char *option) {
    std::vector<std::string> failures;
    const std::unique_ptr<VisaLibrary> library = LoadNamedOrStandard(option != nullptr ? option : "", failures);
    std::string described;
    // Joins the reasons in the order tried, so two failures give "first; second" with no separator
    // at either end.
    for (const std::string &failure : failures) described += (described.empty() ? "" : "; ") + failure;
    return library ? std::string() : described;
}

// The name is null, where the other tables carry one starting with "@"; the option given to this
// backend is used as a library's file name.
const Backend kSystemBackend = {
    .name = nullptr,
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

}  // namespace vq::visa
