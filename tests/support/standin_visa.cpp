// A stand-in VISA library, loaded by its path as any installed one: one
// instrument resource that answers *IDN? with the text of STANDIN_IDN (unset
// or empty: a VQ4210). A search counts the matches that STANDIN_MATCHES gives
// (unset or empty: 1) and finds the one resource first. Built with
// STANDIN_WITHOUT_FIND_NEXT, it lacks viFindNext: a library with only the
// operations the driver needs to open an instrument.
//
// The tests of the system backend read back every byte written to it. With
// STANDIN_INSTRUMENT set (not empty) when a resource manager opens, for the
// benchmarks that measure our package beside PyVISA on it, it answers the
// setup read-back (BSWV?, OUTP?) and a store download (WVDT M<n>?) too, and
// keeps only the last write. It also has the operations PyVISA opens a
// resource with. A reply longer than a read's count is handed out over
// several reads, the last one ending it (VI_SUCCESS), the others
// VI_SUCCESS_MAX_CNT. One session at a time, from one thread.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
constexpr Status kSuccess = 0;
constexpr Status kMaxCount = 0x3FFF0006;
constexpr Status kInvalidObject = static_cast<Status>(0xBFFF000Eu);
constexpr Status kTimeout = static_cast<Status>(0xBFFF0015u);
constexpr Status kResourceNotFound = static_cast<Status>(0xBFFF0011u);
constexpr unsigned short kUsbInterface = 7;
constexpr char kResource[] = "USB0::0xF4ED::0xEE3A::STANDIN::INSTR";
constexpr int kPoints = 16384;

const std::string kBasicWave = "C1:BSWV WVTP,SINE,FRQ,1000HZ,AMP,4V,OFST,0V,PHSE,0\n";
const std::string kOutput = "C1:OUTP ON,LOAD,HZ,PLRT,NOR\n";

// A rising ramp over the 14-bit codes, two bytes per point, low byte first.
std::string StoreReply() {
    std::string reply = "WVDT M50,WVNM,ramp,TYPE,5,LENGTH,32KB,FREQ,1000HZ,AMPL,4V,OFST,0V,PHASE,0,WAVEDATA,";
    for (int point = 0; point < kPoints; ++point) {
        const unsigned word = static_cast<unsigned>(point) & 0x3FFF;
        reply += static_cast<char>(word & 0xFF);
        reply += static_cast<char>(word >> 8);
    }
    return reply + "\n";
}

const std::string kStore = StoreReply();

std::string written;                 // every byte since it was last taken, or the last write
std::string identity;                // the reply to *IDN?, when one is pending
const std::string *reply = nullptr;  // the reply waiting to be read, or null
std::size_t reply_read = 0;          // how much of it has been read
int find_count_given = -1;           // whether the last viFindRsrc was given a count; -1 before any
bool instrument = false;             // STANDIN_INSTRUMENT was set when the resource manager opened

bool Set(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The reply to the message `text`, or null when it asks nothing.
const std::string *ReplyTo(std::string_view text) {
    if (text == "*IDN?\n") {
        identity = Set("STANDIN_IDN") ? std::getenv("STANDIN_IDN") : "Stand-in,VQ4210,0,0\n";
        return &identity;
    }
    if (!instrument) return nullptr;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    if (EndsWith(text, "BSWV?")) return &kBasicWave;
    if (EndsWith(text, "OUTP?")) return &kOutput;
    if (text.starts_with("WVDT M") && EndsWith(text, "?")) return &kStore;
    return nullptr;
}

}  // namespace

extern "C" {

STANDIN_EXPORT Status STANDIN_CALL viOpenDefaultRM(Handle *rm) {
    instrument = Set("STANDIN_INSTRUMENT");
    *rm = kManager;
    return kSuccess;
}

STANDIN_EXPORT Status STANDIN_CALL viFindRsrc(Handle rm, const char *, Handle *list, unsigned *count, char *desc) {
    if (rm != kManager) return kInvalidObject;
    *list = kList;
    find_count_given = count != nullptr;
    if (count != nullptr) {
        *count = Set("STANDIN_MATCHES")
                     ? static_cast<unsigned>(std::strtoul(std::getenv("STANDIN_MATCHES"), nullptr, 10))
                     : 1;
    }
    std::strcpy(desc, kResource);
    return kSuccess;
}

#if !defined(STANDIN_WITHOUT_FIND_NEXT)
STANDIN_EXPORT Status STANDIN_CALL viFindNext(Handle list, char *) {
    return list == kList ? kResourceNotFound : kInvalidObject;
}
#endif

STANDIN_EXPORT Status STANDIN_CALL viOpen(Handle rm, const char *, unsigned, unsigned, Handle *session) {
    if (rm != kManager) return kInvalidObject;
    *session = kSession;
    return kSuccess;
}

STANDIN_EXPORT Status STANDIN_CALL viSetAttribute(Handle, unsigned, std::uintptr_t) { return kSuccess; }
STANDIN_EXPORT Status STANDIN_CALL viSetBuf(Handle, unsigned short, unsigned) { return kSuccess; }
STANDIN_EXPORT Status STANDIN_CALL viFlush(Handle, unsigned short) { return kSuccess; }

STANDIN_EXPORT Status STANDIN_CALL viWrite(Handle session, const unsigned char *buf, unsigned count, unsigned *ret) {
    if (session != kSession) return kInvalidObject;
    const std::string_view bytes(reinterpret_cast<const char *>(buf), count);
    if (instrument) written.clear();
    written += bytes;
    reply = ReplyTo(bytes);
    reply_read = 0;
    if (ret != nullptr) *ret = count;
    return kSuccess;
}

STANDIN_EXPORT Status STANDIN_CALL viRead(Handle session, unsigned char *buf, unsigned count, unsigned *ret) {
    if (session != kSession) return kInvalidObject;
    if (ret != nullptr) *ret = 0;
    if (reply == nullptr) return kTimeout;
    const std::size_t n = std::min<std::size_t>(reply->size() - reply_read, count);
    std::memcpy(buf, reply->data() + reply_read, n);
    reply_read += n;
    if (ret != nullptr) *ret = static_cast<unsigned>(n);
    if (reply_read < reply->size()) return kMaxCount;
    reply = nullptr;
    return kSuccess;
}

STANDIN_EXPORT Status STANDIN_CALL viClose(Handle) { return kSuccess; }

// The operations PyVISA opens and closes a resource with.
STANDIN_EXPORT Status STANDIN_CALL viParseRsrc(Handle, const char *, unsigned short *type, unsigned short *number) {
    *type = kUsbInterface;
    *number = 0;
    return kSuccess;
}

STANDIN_EXPORT Status STANDIN_CALL viParseRsrcEx(Handle, const char *name, unsigned short *type, unsigned short *number,
                                                 char *resource_class, char *expanded, char *alias) {
    *type = kUsbInterface;
    *number = 0;
    std::strcpy(resource_class, "INSTR");
    std::strcpy(expanded, name);
    alias[0] = '\0';
    return kSuccess;
}

STANDIN_EXPORT Status STANDIN_CALL viGetAttribute(Handle, unsigned, void *) { return kSuccess; }
STANDIN_EXPORT Status STANDIN_CALL viClear(Handle) { return kSuccess; }
STANDIN_EXPORT Status STANDIN_CALL viDisableEvent(Handle, unsigned, unsigned short) { return kSuccess; }
STANDIN_EXPORT Status STANDIN_CALL viDiscardEvents(Handle, unsigned, unsigned short) { return kSuccess; }

// What the tests read back: whether the last viFindRsrc was given a count
// pointer (1) or null (0), -1 before any.
STANDIN_EXPORT int STANDIN_CALL standin_find_count_given() { return find_count_given; }

// What the tests read back: the bytes written since the last call (with
// STANDIN_INSTRUMENT: the last write), at most `size` of them; returns how
// many it copied.
STANDIN_EXPORT unsigned STANDIN_CALL standin_take_written(char *buf, unsigned size) {
    const unsigned n = written.size() < size ? static_cast<unsigned>(written.size()) : size;
    std::memcpy(buf, written.data(), n);
    written.clear();
    return n;
}
}
