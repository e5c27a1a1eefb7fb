/*
 * The backend functions turn the driver's VISA calls into calls on a FakeVisa. UseFakeVisa names
 * the fake in `current`; OpenDefaultRM hands that pointer out as the context, and the later
 * operations cast it back. Most of them go through Note, which logs the call and takes the next
 * queued status for it. A recorded Write makes replies arrive and Read consumes them in order, so
 * a query must be written before its answer can be read, unless the reply was queued as Already
 * there.
 */
#include "fake_visa.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/timing.h"
#include "visa/backend.h"

namespace vq::test {
namespace {

using namespace visa;

// Not owned: whoever passed the fake must take it off with UseFakeVisa(nullptr) before destroying
// it.
FakeVisa *current = nullptr;

FakeVisa &Fake(void *context) { return *static_cast<FakeVisa *>(context); }

std::string Hex(ViUInt32 value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

template <typename... Parts>
std::string Join(const Parts &...parts) {
    // The separator depends on the text so far, not on the position: Join("5", "a") gives "5, a",
    // but an empty first part adds no comma.
    std::string joined;
    ((joined += (joined.empty() ? "" : ", ") + std::string(parts)), ...);
    return joined;
}

std::string N(unsigned long long value) { return std::to_string(value); }

// Records the call of `op` with the arguments `args()` gives, unless quiet,
// and returns its queued status.
template <typename Args>
ViStatus Note(FakeVisa &fake, const char *op, Args &&args) {
    // The arguments come as a callable so that their text is built only when recorded; a quiet
    // fake formats nothing.
    return fake.quiet() ? fake.QueuedStatus(op) : fake.Record(op, args());
}

ViStatus OpenDefaultRM(const char *, void **context, ViSession *rm) {
    if (current == nullptr) return VI_ERROR_LIBRARY_NFOUND;
    *context = current;
    const ViStatus status = Note(*current, "viOpenDefaultRM", [] { return std::string(); });
    // Warnings are positive and count as success; a failed open uses up no id, so the numbers stay
    // predictable.
    if (status >= VI_SUCCESS) *rm = current->NewManager();
    return status;
}

ViStatus FindRsrc(void *context, ViSession rm, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    FakeVisa &fake = Fake(context);
    const ViStatus status = Note(fake, "viFindRsrc", [&] { return Join(N(rm), expr); });
    if (status < VI_SUCCESS) return status;
    if (fake.resources.empty()) return VI_ERROR_RSRC_NFOUND;
    *list = fake.NewList();
    if (count != nullptr) *count = static_cast<ViUInt32>(fake.resources.size());
    // This call itself hands out the first match, so viFindNext goes on from index 1.
    fake.FoundSoFar(*list) = 1;
    std::snprintf(desc, VI_FIND_BUFLEN, "%s", fake.resources.front().c_str());
    return status;
}

ViStatus FindNext(void *context, ViFindList list, char *desc) {
    FakeVisa &fake = Fake(context);
    const ViStatus status = Note(fake, "viFindNext", [&] { return N(list); });
    std::size_t &found = fake.FoundSoFar(list);
    // A queued failure leaves `found` as it is, so the next call still delivers the match that
    // this one would have.
    if (status < VI_SUCCESS || found >= fake.resources.size())
        return status < VI_SUCCESS ? status : VI_ERROR_RSRC_NFOUND;
    std::snprintf(desc, VI_FIND_BUFLEN, "%s", fake.resources[found++].c_str());
    return status;
}

ViStatus Open(void *context, ViSession rm, const char *rsrc, ViUInt32 mode, ViUInt32 timeout, ViSession *session) {
    FakeVisa &fake = Fake(context);
    const ViStatus status = Note(fake, "viOpen", [&] { return Join(N(rm), rsrc, N(mode), N(timeout)); });
    if (status >= VI_SUCCESS) *session = fake.NewSession();
    return status;
}

ViStatus SetAttribute(void *context, ViObject obj, ViAttr attr, ViAttrState value) {
    return Note(Fake(context), "viSetAttribute", [&] { return Join(N(obj), Hex(attr), N(value)); });
}

ViStatus SetBuf(void *context, ViSession session, ViUInt16 mask, ViUInt32 size) {
    return Note(Fake(context), "viSetBuf", [&] { return Join(N(session), N(mask), N(size)); });
}

ViStatus Flush(void *context, ViSession session, ViUInt16 mask) {
    return Note(Fake(context), "viFlush", [&] { return Join(N(session), N(mask)); });
}

ViStatus Write(void *context, ViSession session, const unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    FakeVisa &fake = Fake(context);
    // Takes a queued limit in either mode, even if the write then fails.
    const ViUInt32 taken = fake.WriteLimit(count);
    if (fake.quiet()) {
        const ViStatus status = fake.QueuedStatus("viWrite");
        *ret_count = status < VI_SUCCESS && taken == count ? 0 : taken;
        return status;
    }
    // The record keeps the full count among the arguments but only the bytes taken as its data.
    const std::string bytes(reinterpret_cast<const char *>(buf), taken);
    fake.BringNextReply();
    // A failed write reports 0 bytes unless a limit shortened it: 10 bytes with an error and a
    // limit of 3 report 3, with no limit 0.
    const ViStatus status = fake.Record("viWrite", Join(N(session), N(count)), bytes);
    *ret_count = status < VI_SUCCESS && taken == count ? 0 : taken;
    return status;
}

ViStatus Read(void *context, ViSession session, unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    FakeVisa &fake = Fake(context);
    if (fake.quiet()) {
        const ViStatus status = fake.QueuedStatus("viRead");
        const std::string &repeated = fake.NextRepeatedReply();
        *ret_count = static_cast<ViUInt32>(std::min<std::size_t>(repeated.size(), count));
        std::memcpy(buf, repeated.data(), *ret_count);
        return status;
    }
    fake.Record("viRead", Join(N(session), N(count)));
    FakeVisa::Reply *reply = fake.ArrivedReply();
    if (reply == nullptr) return VI_ERROR_TMO;
    const std::size_t left = reply->bytes.size() - reply->delivered;
    // Strictly greater, so a read that fits exactly ends the reply. Ten bytes read four at a time
    // come as 4, 4 and 2, the last with the reply's own status.
    const bool cut = left > count;
    *ret_count = cut ? count : static_cast<ViUInt32>(left);
    std::memcpy(buf, reply->bytes.data() + reply->delivered, *ret_count);
    reply->delivered += *ret_count;
    if (cut) return VI_SUCCESS_MAX_CNT;
    // Copied first, because DropReply destroys the reply that the pointer refers to.
    const ViStatus status = reply->status;
    fake.DropReply();
    return status;
}

ViStatus Close(void *context, ViObject obj) {
    return Note(Fake(context), "viClose", [&] { return N(obj); });
}

const Backend kFakeBackend = {
    .name = "@fake",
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

void RecordDelay(double seconds) {
    if (current == nullptr) return;
    Note(*current, "Delay", [&] {
        char text[32];
        std::snprintf(text, sizeof text, "%g", seconds);
        return std::string(text);
    });
}

}  // namespace

// The call is logged before its status is looked up, so failed calls are in the record too.
ViStatus FakeVisa::Record(const std::string &op, const std::string &args, const std::string &bytes) {
    calls_.push_back({op, args, bytes});
    return QueuedStatus(op);
}

ViStatus FakeVisa::QueuedStatus(std::string_view op) {
    auto queued = statuses_.find(op);
    if (queued == statuses_.end() || queued->second.empty()) return VI_SUCCESS;
    const ViStatus status = queued->second.front();
    queued->second.pop_front();
    return status;
}

// An empty list ends the quiet mode, since quiet() only asks whether there are replies to repeat.
void FakeVisa::RepeatReplies(std::vector<std::string> replies) {
    repeated_ = std::move(replies);
    next_repeated_ = 0;
}

// Needs at least one reply, or the index and the modulo have nothing to work on; callers check
// quiet() first.
const std::string &FakeVisa::NextRepeatedReply() {
    const std::string &reply = repeated_[next_repeated_];
    next_repeated_ = (next_repeated_ + 1) % repeated_.size();
    return reply;
}

void FakeVisa::QueueReply(const std::string &bytes, ViStatus status, Arrival arrival) {
    replies_.push_back({bytes, status, arrival == Arrival::Already, arrival == Arrival::WithLast});
}

// With A, B (WithLast) and C queued, the first write brings A and B, the second C. Replies that
// have already arrived are passed over.
void FakeVisa::BringNextReply() {
    const auto waiting = std::find_if(replies_.begin(), replies_.end(), [](const Reply &r) { return !r.arrived; });
    if (waiting == replies_.end()) return;
    waiting->arrived = true;
    for (auto behind = waiting + 1; behind != replies_.end() && behind->with_last && !behind->arrived; ++behind) {
        behind->arrived = true;
    }
}

ViUInt32 FakeVisa::WriteLimit(ViUInt32 count) {
    if (write_limits_.empty()) return count;
    const ViUInt32 limit = write_limits_.front();
    write_limits_.pop_front();
    return std::min(limit, count);
}

// Looks at the front only: a reply that has arrived behind one still waiting cannot overtake it.
FakeVisa::Reply *FakeVisa::ArrivedReply() {
    return replies_.empty() || !replies_.front().arrived ? nullptr : &replies_.front();
}

void FakeVisa::DropReply() { replies_.pop_front(); }

std::vector<std::string> FakeVisa::CallTexts() const {
    std::vector<std::string> texts;
    for (const Call &call : calls_) texts.push_back(call.Text());
    return texts;
}

std::vector<std::string> FakeVisa::Writes() const {
    std::vector<std::string> writes;
    for (const Call &call : calls_) {
        if (call.op == "viWrite") writes.push_back(call.bytes);
    }
    return writes;
}

void SetEnvironment(const char *name, const char *value) {
#if defined(_WIN32)
    // On Windows an empty value removes the variable.
    _putenv_s(name, value != nullptr ? value : "");
#else
    // Never removed: removing and adding a variable again reallocates the
    // environment under any getenv that another thread (umockdev's) runs.
    setenv(name, value != nullptr ? value : "", 1);
#endif
}

void UseFakeVisa(FakeVisa *fake) {
    // Registered even when `fake` is null; OpenDefaultRM then refuses by itself, as `current` is
    // null.
    RegisterBackend(kFakeBackend);
    SetEnvironment("VQ4210_VISA", fake != nullptr ? "@fake" : nullptr);
    current = fake;
    timing::SetDelayHandler(fake != nullptr ? RecordDelay : nullptr);
}

}  // namespace vq::test
