/*
 * Gives the driver a VISA backend whose functions do no I/O, so that a benchmark times the
 * driver's own work. Writes report their full count and ignore the bytes; reads walk a shared list
 * of replies in a ring, whatever was written before. Connecting loads an identification reply
 * ahead of the driver's initialisation, so replies for the measured calls are set afterwards.
 */
#include "null_visa.h"

#include <cstdlib>
#include <cstring>

#include "platform/timing.h"
#include "visa/backend.h"
#include "vq4210-4220.h"

namespace vq::bench {
namespace {

using namespace visa;

std::vector<std::string> null_replies;
std::size_t next_reply = 0;

ViStatus OpenDefaultRM(const char *, void **context, ViSession *rm) {
    *context = nullptr;
    *rm = 1;
    return VI_SUCCESS;
}

ViStatus FindRsrc(void *, ViSession, const char *, ViFindList *list, ViUInt32 *count, char *desc) {
    *list = 2;
    if (count != nullptr) *count = 1;
    std::strcpy(desc, "USB0::0xF4ED::0xEE3A::NULL::0::INSTR");
    return VI_SUCCESS;
}

ViStatus FindNext(void *, ViFindList, char *) { return VI_ERROR_RSRC_NFOUND; }

ViStatus Open(void *, ViSession, const char *, ViUInt32, ViUInt32, ViSession *session) {
    *session = 3;
    return VI_SUCCESS;
}

ViStatus SetAttribute(void *, ViObject, ViAttr, ViAttrState) { return VI_SUCCESS; }
ViStatus SetBuf(void *, ViSession, ViUInt16, ViUInt32) { return VI_SUCCESS; }
ViStatus Flush(void *, ViSession, ViUInt16) { return VI_SUCCESS; }

ViStatus Write(void *, ViSession, const unsigned char *, ViUInt32 count, ViUInt32 *ret_count) {
    *ret_count = count;
    return VI_SUCCESS;
}

ViStatus Read(void *, ViSession, unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    const std::string &reply = null_replies[next_reply];
    // Moves on even when the count cuts the reply short, so the rest of a long reply is dropped.
    // With two replies the index runs 0, 1, 0.
    next_reply = (next_reply + 1) % null_replies.size();
    *ret_count = reply.size() < count ? static_cast<ViUInt32>(reply.size()) : count;
    std::memcpy(buf, reply.data(), *ret_count);
    return VI_SUCCESS;
}

ViStatus Close(void *, ViObject) { return VI_SUCCESS; }

const Backend kNullBackend = {
    .name = "@null",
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
    .release = nullptr,
};

}  // namespace

void ConnectToNullVisa() {
    RegisterBackend(kNullBackend);
    setenv("VQ4210_VISA", "@null", 1);
    timing::SetDelayHandler([](double) {});
    SetNullReply("VQ Instruments,VQ4220,SN0001,1.0\n");
    if (vq4210_init() != 0) std::abort();
}

void SetNullReply(std::string reply) { SetNullReplies({std::move(reply)}); }

// The list must not be empty, since Read indexes it and takes a remainder by its size. Restarting
// at 0 keeps an index left by a longer list from running past this one.
void SetNullReplies(std::vector<std::string> replies) {
    null_replies = std::move(replies);
    next_reply = 0;
}

}  // namespace vq::bench
