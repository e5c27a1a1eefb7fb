// A stand-in VISA library for the tests of the system backend: one instrument
// resource that answers *IDN? with the text of STANDIN_IDN (unset or empty: a
// VQ4210) and remembers every byte written to it. A search counts the matches
// that STANDIN_MATCHES gives (unset or empty: 1) and finds the one resource
// first. Built with STANDIN_WITHOUT_FIND_NEXT, it lacks viFindNext: a library
// with only the operations the driver needs to open an instrument.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#define STANDIN_CALL __stdcall
#define STANDIN_EXPORT
#else
#define STANDIN_CALL
#define STANDIN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using Status = int;
using Handle = unsigned int;

constexpr Handle kManager = 0x1000, kList = 0x1001, kSession = 0x1002;
constexpr Status kInvalidObject = static_cast<Status>(0xBFFF000Eu);
constexpr Status kTimeout = static_cast<Status>(0xBFFF0015u);
constexpr Status kResourceNotFound = static_cast<Status>(0xBFFF0011u);

std::string written;
bool query_pending = false;
int find_count_given = -1;  // whether the last viFindRsrc was given a count; -1 before any

}  // namespace

extern "C" {

STANDIN_EXPORT Status STANDIN_CALL viOpenDefaultRM(Handle *rm) {
    *rm = kManager;
    return 0;
}

STANDIN_EXPORT Status STANDIN_CALL viFindRsrc(Handle rm, const char *, Handle *list, unsigned *count, char *desc) {
    if (rm != kManager) return kInvalidObject;
    *list = kList;
    find_count_given = count != nullptr;
    const char *matches = std::getenv("STANDIN_MATCHES");
    if (count != nullptr) {
        *count = matches != nullptr && *matches != '\0' ? static_cast<unsigned>(std::strtoul(matches, nullptr, 10)) : 1;
    }
    std::strcpy(desc, "USB0::0xF4ED::0xEE3A::STANDIN::INSTR");
    return 0;
}

#if !defined(STANDIN_WITHOUT_FIND_NEXT)
STANDIN_EXPORT Status STANDIN_CALL viFindNext(Handle list, char *) {
    return list == kList ? kResourceNotFound : kInvalidObject;
}
#endif

STANDIN_EXPORT Status STANDIN_CALL viOpen(Handle rm, const char *, unsigned, unsigned, Handle *session) {
    if (rm != kManager) return kInvalidObject;
    *session = kSession;
    return 0;
}

STANDIN_EXPORT Status STANDIN_CALL viSetAttribute(Handle, unsigned, std::uintptr_t) { return 0; }
STANDIN_EXPORT Status STANDIN_CALL viSetBuf(Handle, unsigned short, unsigned) { return 0; }
STANDIN_EXPORT Status STANDIN_CALL viFlush(Handle, unsigned short) { return 0; }

STANDIN_EXPORT Status STANDIN_CALL viWrite(Handle session, const unsigned char *buf, unsigned count, unsigned *ret) {
    if (session != kSession) return kInvalidObject;
    const std::string bytes(reinterpret_cast<const char *>(buf), count);
    written += bytes;
    query_pending = bytes == "*IDN?\n";
    if (ret != nullptr) *ret = count;
    return 0;
}

STANDIN_EXPORT Status STANDIN_CALL viRead(Handle session, unsigned char *buf, unsigned count, unsigned *ret) {
    if (session != kSession) return kInvalidObject;
    if (ret != nullptr) *ret = 0;
    if (!query_pending) return kTimeout;
    query_pending = false;
    const char *idn = std::getenv("STANDIN_IDN");
    const std::string reply = idn != nullptr && *idn != '\0' ? idn : "Stand-in,VQ4210,0,0\n";
    const unsigned n = reply.size() < count ? static_cast<unsigned>(reply.size()) : count;
    std::memcpy(buf, reply.data(), n);
    if (ret != nullptr) *ret = n;
    return 0;
}

STANDIN_EXPORT Status STANDIN_CALL viClose(Handle) { return 0; }

// What the tests read back: whether the last viFindRsrc was given a count
// pointer (1) or null (0), -1 before any.
STANDIN_EXPORT int STANDIN_CALL standin_find_count_given() { return find_count_given; }

// What the tests read back: every byte written since the last call.
STANDIN_EXPORT unsigned STANDIN_CALL standin_take_written(char *buf, unsigned size) {
    const unsigned n = written.size() < size ? static_cast<unsigned>(written.size()) : size;
    std::memcpy(buf, written.data(), n);
    written.clear();
    return n;
}
}
