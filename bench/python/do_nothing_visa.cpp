// A VISA library that does nothing, for the Python benchmarks: our package
// opens it as its backend (by its path), PyVISA as ResourceManager(path), so
// that both clients are measured on the same backend. It lists one
// instrument, accepts every write and answers the queries the benchmarks
// make with fixed replies: the identification for *IDN?, a sine setup for
// BSWV?, output on for OUTP?, and a ramp in a store block for WVDT M<n>?.
// A reply longer than a read's count is handed out over several reads, the
// last one ending it (VI_SUCCESS), the others VI_SUCCESS_MAX_CNT. One session
// at a time, from one thread.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(_WIN32)
#define DO_NOTHING_CALL __stdcall
#define DO_NOTHING_EXPORT
#else
#define DO_NOTHING_CALL
#define DO_NOTHING_EXPORT __attribute__((visibility("default")))
#endif

namespace {

using Status = int;
using Handle = unsigned int;

constexpr Handle kManager = 0x1000, kList = 0x1001, kSession = 0x1002;
constexpr Status kSuccess = 0;
constexpr Status kMaxCount = 0x3FFF0006;
constexpr Status kTimeout = static_cast<Status>(0xBFFF0015u);
constexpr Status kResourceNotFound = static_cast<Status>(0xBFFF0011u);
constexpr unsigned short kUsbInterface = 7;
constexpr char kResource[] = "USB0::0xF4ED::0xEE3A::NULL0001::0::INSTR";
constexpr int kPoints = 16384;

const std::string kIdentity = "VQ Instruments,VQ4220,NULL0001,1.0\n";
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

std::string last_write;
const std::string *reply = nullptr;  // the reply waiting to be read, or null
std::size_t reply_read = 0;          // how much of it has been read

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The reply to the message `text`, or null when it asks nothing.
const std::string *ReplyTo(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    if (text == "*IDN?") return &kIdentity;
    if (EndsWith(text, "BSWV?")) return &kBasicWave;
    if (EndsWith(text, "OUTP?")) return &kOutput;
    if (text.starts_with("WVDT M") && EndsWith(text, "?")) return &kStore;
    return nullptr;
}

}  // namespace

extern "C" {

DO_NOTHING_EXPORT Status DO_NOTHING_CALL viOpenDefaultRM(Handle *rm) {
    *rm = kManager;
    return kSuccess;
}

DO_NOTHING_EXPORT Status DO_NOTHING_CALL viFindRsrc(Handle, const char *, Handle *list, unsigned *count,
                                                    char *desc) {
    *list = kList;
    if (count != nullptr) *count = 1;
    std::strcpy(desc, kResource);
    return kSuccess;
}

DO_NOTHING_EXPORT Status DO_NOTHING_CALL viFindNext(Handle, char *) { return kResourceNotFound; }

DO_NOTHING_EXPORT Status DO_NOTHING_CALL viParseRsrc(Handle, const char *, unsigned short *type,
                                                     unsigned short *number) {
    *type = kUsbInterface;
    *number = 0;
    return kSuccess;
}

DO_NOTHING_EXPORT Status DO_NOTHING_CALL viParseRsrcEx(Handle, const char *name, unsigned short *type,
                                                       unsigned short *number, char *resource_class,
                                                       char *expanded, char *alias) {
    *type = kUsbInterface;
    *number = 0;
    std::strcpy(resource_class, "INSTR");
    std::strcpy(expanded, name);
    alias[0] = '\0';
    return kSuccess;
}

DO_NOTHING_EXPORT Status DO_NOTHING_CALL viOpen(Handle, const char *, unsigned, unsigned, Handle *session) {
    *session = kSession;
    return kSuccess;
}

DO_NOTHING_EXPORT Status DO_NOTHING_CALL viClose(Handle) { return kSuccess; }
DO_NOTHING_EXPORT Status DO_NOTHING_CALL viSetAttribute(Handle, unsigned, std::uintptr_t) { return kSuccess; }
DO_NOTHING_EXPORT Status DO_NOTHING_CALL viGetAttribute(Handle, unsigned, void *) { return kSuccess; }
DO_NOTHING_EXPORT Status DO_NOTHING_CALL viSetBuf(Handle, unsigned short, unsigned) { return kSuccess; }
DO_NOTHING_EXPORT Status DO_NOTHING_CALL viFlush(Handle, unsigned short) { return kSuccess; }
DO_NOTHING_EXPORT Status DO_NOTHING_CALL viClear(Handle) { return kSuccess; }
DO_NOTHING_EXPORT Status DO_NOTHING_CALL viDisableEvent(Handle, unsigned, unsigned short) { return kSuccess; }
DO_NOTHING_EXPORT Status DO_NOTHING_CALL viDiscardEvents(Handle, unsigned, unsigned short) { return kSuccess; }

DO_NOTHING_EXPORT Status DO_NOTHING_CALL viWrite(Handle, const unsigned char *buf, unsigned count, unsigned *ret) {
    last_write.assign(reinterpret_cast<const char *>(buf), count);
    reply = ReplyTo(last_write);
    reply_read = 0;
    if (ret != nullptr) *ret = count;
    return kSuccess;
}

DO_NOTHING_EXPORT Status DO_NOTHING_CALL viRead(Handle, unsigned char *buf, unsigned count, unsigned *ret) {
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

// For the benchmark's check that both clients sent the same bytes: copies
// the last message written (at most `size` bytes) and returns its length.
DO_NOTHING_EXPORT unsigned DO_NOTHING_CALL do_nothing_last_write(char *buf, unsigned size) {
    const std::size_t n = std::min<std::size_t>(last_write.size(), size);
    std::memcpy(buf, last_write.data(), n);
    return static_cast<unsigned>(last_write.size());
}
}
