// The replay backend: see replay_backend.h. The layer runs one manager's
// operations one at a time and a manager shares nothing with another, so
// nothing here needs a guard.
#include "visa/replay_backend.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "platform/text.h"
#include "visa/backend.h"
#include "visa/recording.h"
#include "visa/resource_expression.h"
#include "visa/session_settings.h"
#include "vq4210-4220-codes.h"

namespace vq::visa {
namespace {

using recording::Direction;
using recording::Excerpt;
using recording::Exchange;

// Find lists and sessions take their ids from the next number on, so Close can tell the three
// kinds apart by id alone.
constexpr ViSession kManagerId = 1;
constexpr std::string_view kLenient = "lenient:";

struct Option {
    bool lenient = false;
    std::string path;
};

// "lenient:a.jsonl" gives the path "a.jsonl" and the lenient mode. The prefix is compared with its
// case, so "Lenient:a.jsonl" is a path as a whole.
Option OptionOf(std::string_view option) {
    const bool lenient = option.substr(0, kLenient.size()) == kLenient;
    return {lenient, std::string(lenient ? option.substr(kLenient.size()) : option)};
}

// The recording at `path`, or why there is none.
std::optional<recording::Recording> Load(const std::string &path, std::string &error) {
    // Binary mode keeps the file's bytes as they are, so that sizes and error positions hold on
    // Windows too.
    std::ifstream file(path, std::ios::binary);
    if (path.empty() || !file) {
        error = "cannot read the recording \"" + path + "\"";
        return std::nullopt;
    }
    // One byte more than the limit: a larger file fills it all, and Parse refuses it by its size
    // without the rest being read.
    std::string text(recording::kMaxFileBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the fail and end bits on every normal load, so only
    // bad() tells a real read error.
    if (file.bad()) {
        error = "cannot read the recording \"" + path + "\"";
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(file.gcount()));
    recording::Recording loaded;
    if (!recording::Parse(text, loaded, error)) {
        error = "\"" + path + "\", " + error;
        return std::nullopt;
    }
    return loaded;
}

// The fields of a USB resource name: manufacturer id, model code, serial.
struct UsbFields {
    // A manufacturer of 0 also means that the name had no USB fields; OpenManager relies on this.
    std::int64_t manufacturer = 0, model = 0;
    std::string serial;
};

// Splits at each "::", so "USB0::0x1234::0x5678::SN1::INSTR" gives 0x1234, 0x5678 and "SN1". The
// ids are read as hexadecimal with or without "0x", and text that is no number gives 0. With fewer
// than four fields the result stays zero and empty.
UsbFields FieldsOf(std::string_view resource) {
    std::vector<std::string> fields;
    // The <= lets a name that ends in "::" yield its empty last field.
    for (std::size_t at = 0; at <= resource.size();) {
        const std::size_t end = std::min(resource.find("::", at), resource.size());
        fields.emplace_back(resource.substr(at, end - at));
        at = end + 2;
    }
    UsbFields usb;
    if (fields.size() < 4) return usb;
    usb.manufacturer = std::strtoll(fields[1].c_str(), nullptr, 16);
    usb.model = std::strtoll(fields[2].c_str(), nullptr, 16);
    usb.serial = fields[3];
    return usb;
}

// One manager's place in its recording. `next` and `served` together are the position, which only
// Write and Read move; closing and reopening a session leaves it where it was. Once `divergence`
// is set, both refuse every further transfer.
struct Manager {
    recording::Recording recording;
    bool lenient = false;
    std::string resource;  // the one resource listed
    std::map<ViObject, std::deque<std::string>> lists;
    ViObject session = VI_NULL;  // the open session, if any
    SessionSettings settings;
    ViObject next_id = kManagerId + 1;
    std::size_t next = 0;    // the next recorded transfer
    std::size_t served = 0;  // the bytes of the next recorded read that reads have taken
    std::string divergence;  // the first, with both sides; empty while the replay follows

    const Exchange *Next() const { return next < recording.exchanges.size() ? &recording.exchanges[next] : nullptr; }

    // Where the next transfer was to be found.
    std::string Where() const {
        const Exchange *next_exchange = Next();
        if (next_exchange != nullptr) return "line " + std::to_string(next_exchange->line);
        return "after line " + std::to_string(recording.lines) + ", the recording's end";
    }

    ViStatus Diverge(const std::string &what) {
        divergence = Where() + ": " + what;
        // Transfers missing from the recording can be the cause of a mismatch, so their number is
        // added.
        if (recording.header.unrecorded > 0) {
            divergence +=
                " (the recording began " + std::to_string(recording.header.unrecorded) + " transfers after the open)";
        }
        return VI_ERROR_IO;
    }

    // ", after the reply of line 7" when the transfer before the next was a
    // read: the driver read on, that reply did not end what it waited for.
    std::string AfterReply() const {
        // The test for 0 comes first because next - 1 would wrap there.
        if (next == 0 || recording.exchanges[next - 1].direction != Direction::Read) return "";
        return ", after the reply of line " + std::to_string(recording.exchanges[next - 1].line);
    }

    // Strict mode compares every byte, terminators included. Lenient mode takes "C1:BSWV FRQ,2000"
    // for a recorded "C1:BSWV FRQ,1000\n".
    bool Accepts(std::string_view recorded, std::string_view written) const {
        return lenient ? recording::CommandHeader(recorded) == recording::CommandHeader(written) : recorded == written;
    }
};

Manager &ManagerOf(void *context) { return *static_cast<Manager *>(context); }

// Looks no further than the shorter text: "ABCD" and "ABX" give 2, and so do "AB" and "ABC".
std::size_t FirstDifference(std::string_view a, std::string_view b) {
    return static_cast<std::size_t>(
        std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin());
}

std::string Described(const Exchange &exchange) {
    return (exchange.direction == Direction::Write ? "a write of " : "a read of ") + Excerpt(exchange.bytes);
}

// The reason for a failed load is dropped here, as only a status can be returned;
// DescribeReplayFailure finds it again. On success the Manager passes to the caller as *context,
// and Release deletes it.
ViStatus OpenManager(const char *option, void **context, ViSession *rm) {
    const Option parsed = OptionOf(option);
    std::string error;
    std::optional<recording::Recording> loaded = Load(parsed.path, error);
    if (!loaded) return VI_ERROR_LIBRARY_NFOUND;
    auto manager = std::make_unique<Manager>();
    manager->lenient = parsed.lenient;
    const std::string &recorded = loaded->header.resource;
    manager->resource = FieldsOf(recorded).manufacturer != 0 ? recorded : kReplayResource;
    manager->recording = std::move(*loaded);
    *context = manager.release();
    *rm = kManagerId;
    return VI_SUCCESS;
}

// Answers from the resource name alone, so FindRsrc can match attributes with no session open;
// nullopt for an attribute that the name does not hold.
std::optional<AttributeValue> ResourceAttribute(const std::string &resource, ViAttr attr) {
    const UsbFields usb = FieldsOf(resource);
    switch (attr) {
        case VI_ATTR_MANF_ID:
            return usb.manufacturer;
        case VI_ATTR_MODEL_CODE:
            return usb.model;
        case VI_ATTR_USB_SERIAL_NUM:
            return usb.serial;
        case VI_ATTR_RSRC_NAME:
            return resource;
        default:
            return std::nullopt;
    }
}

// The manager lists a single resource, so a match always counts 1, and no list is made without
// one.
ViStatus FindRsrc(void *context, ViSession, const char *expr, ViFindList *list, ViUInt32 *count, char *desc) {
    ResourceExpression parsed;
    if (const ViStatus status = ResourceExpression::Parse(expr, parsed); status != VI_SUCCESS) return status;
    Manager &manager = ManagerOf(context);
    if (!parsed.Matches(manager.resource, [&](ViAttr attr) { return ResourceAttribute(manager.resource, attr); })) {
        return VI_ERROR_RSRC_NFOUND;
    }
    if (count != nullptr) *count = 1;
    *list = manager.next_id++;
    // The list is stored under its id before the first match is taken from it; FindNext goes on
    // with the same deque.
    return TakeFirstMatch(manager.lists.try_emplace(*list, std::deque{manager.resource}).first->second, desc);
}

ViStatus FindNext(void *context, ViFindList list, char *desc) {
    Manager &manager = ManagerOf(context);
    const auto found = manager.lists.find(list);
    return found == manager.lists.end() ? VI_ERROR_INV_OBJECT : TakeFirstMatch(found->second, desc);
}

// Ignores the access mode and the time-out: a second session is refused as locked while one is
// open, exclusive or not.
ViStatus Open(void *context, ViSession, const char *rsrc, ViUInt32, ViUInt32, ViSession *session) {
    Manager &manager = ManagerOf(context);
    if (!text::EqualsNoCase(rsrc, manager.resource)) return VI_ERROR_RSRC_NFOUND;
    if (manager.session != VI_NULL) return VI_ERROR_RSRC_LOCKED;
    manager.session = manager.next_id++;
    // Attributes start afresh with each session; the place in the recording does not.
    manager.settings = {};
    *session = manager.session;
    return VI_SUCCESS;
}

// `session` is VI_NULL while none is open, so without the first test a null id would pass as the
// session.
bool IsSession(const Manager &manager, ViObject obj) { return obj != VI_NULL && obj == manager.session; }

// The values are kept in the settings, but Read and Write do not consult them: a time-out or
// termination character set here leaves the replay as recorded.
ViStatus SetAttribute(void *context, ViObject obj, ViAttr attr, ViAttrState value) {
    Manager &manager = ManagerOf(context);
    return IsSession(manager, obj) ? manager.settings.Set(attr, value) : VI_ERROR_NSUP_ATTR;
}

// Nothing is buffered here, so the size is ignored and only the mask is checked.
ViStatus SetBuf(void *context, ViSession session, ViUInt16 mask, ViUInt32) {
    return IsSession(ManagerOf(context), session) ? CheckSetBufMask(mask) : VI_ERROR_INV_OBJECT;
}

ViStatus Flush(void *context, ViSession session, ViUInt16 mask) {
    return IsSession(ManagerOf(context), session) ? CheckFlushMask(mask) : VI_ERROR_INV_OBJECT;
}

// Compares the message with the next recorded transfer and moves on only when they agree; any
// mismatch ends the replay through Diverge.
ViStatus Write(void *context, ViSession session, const unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    *ret_count = 0;
    Manager &manager = ManagerOf(context);
    if (!IsSession(manager, session)) return VI_ERROR_INV_OBJECT;
    if (!manager.divergence.empty()) return VI_ERROR_IO;
    const std::string_view written(reinterpret_cast<const char *>(buf), count);
    const Exchange *expected = manager.Next();
    const std::string wrote = "the driver wrote " + Excerpt(written);
    if (expected == nullptr) return manager.Diverge(wrote);
    // `served` is above 0 only while a read is next, so this also covers a reply of which just a
    // part was taken.
    if (expected->direction == Direction::Read || manager.served > 0) {
        return manager.Diverge(wrote + " where the recording has " + Described(*expected) +
                               (manager.served > 0 ? " not yet read to its end" : ""));
    }
    if (!manager.Accepts(expected->bytes, written)) {
        // Both excerpts are cut around the same byte, so the difference shows in each of them.
        const std::size_t from = FirstDifference(expected->bytes, written);
        return manager.Diverge("the driver wrote " + Excerpt(written, from) + ", the recording has " +
                               Excerpt(expected->bytes, from));
    }
    ++manager.next;
    // A write recorded as failed is replayed as failed, with no bytes written, and at once: the
    // recorded times are not waited for.
    if (expected->status >= VI_SUCCESS) *ret_count = count;
    return expected->status;
}

// Hands out one recorded read over as many calls as the caller's count needs. For 10 recorded
// bytes and a count of 4 the calls give 4, 4 and 2 bytes; the first two return VI_SUCCESS_MAX_CNT,
// the last the recorded status.
ViStatus Read(void *context, ViSession session, unsigned char *buf, ViUInt32 count, ViUInt32 *ret_count) {
    *ret_count = 0;
    Manager &manager = ManagerOf(context);
    if (!IsSession(manager, session)) return VI_ERROR_INV_OBJECT;
    if (!manager.divergence.empty()) return VI_ERROR_IO;
    const Exchange *expected = manager.Next();
    if (expected == nullptr) return manager.Diverge("the driver reads");
    if (expected->direction == Direction::Write) {
        return manager.Diverge("the driver reads where the recording has " + Described(*expected) +
                               manager.AfterReply());
    }
    const std::string_view rest = std::string_view(expected->bytes).substr(manager.served);
    const std::size_t taken = std::min<std::size_t>(count, rest.size());
    std::memcpy(buf, rest.data(), taken);
    *ret_count = static_cast<ViUInt32>(taken);
    // When the count equals what is left, the recorded status is returned below, not
    // VI_SUCCESS_MAX_CNT.
    if (taken < rest.size()) {
        manager.served += taken;
        return VI_SUCCESS_MAX_CNT;
    }
    manager.served = 0;
    ++manager.next;
    // May be an error, such as a time-out that came after some bytes; those are already in `buf`
    // and counted.
    return expected->status;
}

// Closing the manager's id changes nothing, since its state lives until Release. erase returns 1
// only for the id of a find list, which is gone after that.
ViStatus Close(void *context, ViObject obj) {
    Manager &manager = ManagerOf(context);
    if (obj == kManagerId || manager.lists.erase(obj) == 1) return VI_SUCCESS;
    if (!IsSession(manager, obj)) return VI_ERROR_INV_OBJECT;
    manager.session = VI_NULL;
    return VI_SUCCESS;
}

void Release(void *context) { delete static_cast<Manager *>(context); }

// Gives the divergence if there is one, an empty text when the whole recording was replayed, and
// otherwise a warning that names the next transfer. A reply read only in part counts as not
// replayed.
ViStatus Describe(void *context, ViSession session, std::string &text) {
    Manager &manager = ManagerOf(context);
    if (!IsSession(manager, session)) return VI_ERROR_INV_OBJECT;
    if (!manager.divergence.empty()) {
        text = manager.divergence;
        return VI_ERROR_IO;
    }
    const Exchange *next = manager.Next();
    if (next == nullptr) {
        text.clear();
        return VI_SUCCESS;
    }
    text = manager.Where() + ": the recording goes on with " + Described(*next);
    return VQ42XX_WARN_REPLAY_UNFINISHED;
}

}  // namespace

const Backend kReplayBackend = {
    .name = "@replay",
    .open_default_rm = Guarded<OpenManager>,
    .find_rsrc = Guarded<FindRsrc>,
    .find_next = Guarded<FindNext>,
    .open = Guarded<Open>,
    .set_attribute = Guarded<SetAttribute>,
    .set_buf = Guarded<SetBuf>,
    .flush = Guarded<Flush>,
    .write = Guarded<Write>,
    .read = Guarded<Read>,
    .close = Guarded<Close>,
    .release = Release,
    .describe = Guarded<Describe>,
};

// Loads the file again for the reason that OpenManager could not return; empty when the load
// succeeds this time. A null option counts as an empty path, which cannot be read.
std::string DescribeReplayFailure(const char *option) {
    std::string error;
    return Load(OptionOf(option != nullptr ? option : "").path, error) ? std::string() : error;
}

}  // namespace vq::visa
