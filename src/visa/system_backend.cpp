// System backend: an installed VISA library, loaded at run time, so that the
// driver loads and reports VI_ERROR_LIBRARY_NFOUND on a machine without one.
#include <array>
#include <memory>

#include "visa/backend.h"

#if defined(_WIN32)
#include <windows.h>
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
void *FindSymbol(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void CloseLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
void *OpenLibrary(const char *name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }
void *FindSymbol(void *library, const char *name) { return dlsym(library, name); }
void CloseLibrary(void *library) { dlclose(library); }
#endif

// The operations of one loaded library, with their standard signatures.
struct VisaLibrary {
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
        if (handle != nullptr) CloseLibrary(handle);
    }
};

template <typename Function>
bool Resolve(void *library, const char *name, Function &function) {
    function = reinterpret_cast<Function>(FindSymbol(library, name));
    return function != nullptr;
}

// Loads `name` and resolves all its operations; null when either fails.
std::unique_ptr<VisaLibrary> Load(const char *name) {
    auto library = std::make_unique<VisaLibrary>();
    library->handle = OpenLibrary(name);
    if (library->handle == nullptr) return nullptr;
    void *h = library->handle;
    const bool complete = Resolve(h, "viOpenDefaultRM", library->viOpenDefaultRM) &&
                          Resolve(h, "viFindRsrc", library->viFindRsrc) && Resolve(h, "viFindNext", library->viFindNext) &&
                          Resolve(h, "viOpen", library->viOpen) &&
                          Resolve(h, "viSetAttribute", library->viSetAttribute) &&
                          Resolve(h, "viSetBuf", library->viSetBuf) && Resolve(h, "viFlush", library->viFlush) &&
                          Resolve(h, "viWrite", library->viWrite) && Resolve(h, "viRead", library->viRead) &&
                          Resolve(h, "viClose", library->viClose);
    return complete ? std::move(library) : nullptr;
}

std::unique_ptr<VisaLibrary> LoadNamedOrStandard(const char *option) {
    if (*option != '\0') return Load(option);
    for (const char *name : kStandardNames) {
        if (auto library = Load(name)) return library;
    }
    return nullptr;
}

VisaLibrary &Library(void *context) { return *static_cast<VisaLibrary *>(context); }

ViStatus OpenDefaultRM(const char *option, void **context, ViSession *rm) {
    std::unique_ptr<VisaLibrary> library = LoadNamedOrStandard(option);
    if (!library) return VI_ERROR_LIBRARY_NFOUND;
    const ViStatus status = library->viOpenDefaultRM(rm);
    if (status >= VI_SUCCESS) *context = library.release();
    return status;
}

ViStatus FindRsrc(void *context, ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    return Library(context).viFindRsrc(rm, expr, list, count, desc);
}

ViStatus FindNext(void *context, ViFindList list, char *desc) { return Library(context).viFindNext(list, desc); }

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

ViStatus Close(void *context, ViObject obj) { return Library(context).viClose(obj); }

void Release(void *context) { delete static_cast<VisaLibrary *>(context); }

}  // namespace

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
