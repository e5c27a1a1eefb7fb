// Opening, identifying and closing the instrument, and the transfers on its
// session.
#include "core/connection.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/checks.h"
#include "core/commands.h"
#include "core/ranges.h"
#include "core/reply_header.h"
#include "platform/timing.h"
#include "vq4210-4220-codes.h"

namespace vq {
namespace {

using namespace visa;

constexpr ViUInt32 kOpenTimeoutMs = 0;
constexpr ViAttrState kTermChar = 10;
constexpr ViUInt32 kTimeoutMs = 1000;
constexpr ViUInt32 kBufferSize = 5000;
constexpr double kWaitAfterLineFeed = 0.1;
constexpr double kWaitAfterIdentification = 0.2;
constexpr ViUInt32 kIdentityBytes = 100;
// The reads that drop what a reply has beyond its first read, and what a
// session out of step has pending.
constexpr std::size_t kReadPiece = 4096;
constexpr std::chrono::seconds kMaxCatchUpTime{2};

bool Names(std::span<const char> reply, const char *model) {
    return text::FindPattern(reply, 0, -1, model, false) >= 0;
}

std::string_view Trimmed(std::string_view field) {
    const std::size_t first = field.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return field.substr(first, field.find_last_not_of(" \t\r\n") - first + 1);
}

// Maker, model, serial number and firmware, comma-separated; the last field
// takes whatever follows.
Identity IdentityOf(std::span<const char> reply, std::string resource) {
    std::string_view rest(reply.data(),
                          static_cast<std::size_t>(std::find(reply.begin(), reply.end(), '\0') - reply.begin()));
    Identity identity{std::move(resource), {}, {}, {}, {}};
    for (std::string *field : {&identity.maker, &identity.model, &identity.serial, &identity.firmware}) {
        const std::size_t comma = field == &identity.firmware ? std::string_view::npos : rest.find(',');
        *field = Trimmed(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    return identity;
}

core::Command InstrumentExpression() {
    return core::Command(commands::kResourceExpression, {commands::kManufacturerId});
}

}  // namespace

Connection::Connection(RealChecks real_checks) : real_checks_(real_checks) {}

Connection::~Connection() { Close(); }

ViStatus Connection::Open(const char *resource, const char *backend) {
    if (rm_ != VI_NULL) Close();
    recording_.OpenBegan();
    sent_modes_ = {};
    // A manager that did not open says why itself: the layer's own answer for
    // the handle it did not give depends on what else the process has open.
    if (const ViStatus manager = OpenDefaultRM(backend, &rm_); manager < VI_SUCCESS) return manager;

    char descriptor[VI_FIND_BUFLEN] = {};
    if (resource == nullptr || *resource == '\0') {
        ViFindList list = VI_NULL;
        // The find list is never advanced: closing the manager releases it.
        if (const ViStatus found = viFindRsrc(rm_, InstrumentExpression().text(), &list, nullptr, descriptor);
            found != VI_SUCCESS) {
            CloseManager();
            return found < VI_SUCCESS ? found : VI_ERROR_SYSTEM_ERROR;
        }
    } else if (std::strlen(resource) >= sizeof descriptor) {
        CloseManager();
        return VI_ERROR_INV_RSRC_NAME;
    } else {
        std::strcpy(descriptor, resource);
    }
    if (const ViStatus opened = viOpen(rm_, descriptor, VI_EXCLUSIVE_LOCK, kOpenTimeoutMs, &session_);
        opened != VI_SUCCESS) {
        CloseManager();
        return opened < VI_SUCCESS ? opened : VI_ERROR_SYSTEM_ERROR;
    }
    ConfigureSession();
    const ViStatus identified = Identify();
    recording_.OpenEnded();
    if (identified != VI_SUCCESS) {
        Close();
        return identified;
    }
    identity_.resource = descriptor;
    timing::Delay(kWaitAfterIdentification);
    return VI_SUCCESS;
}

// The session's settings; their statuses are not examined, as a VISA library
// may not support some of them.
void Connection::ConfigureSession() {
    timeout_ms_ = kTimeoutMs;
    out_of_step_ = false;
    viSetAttribute(session_, VI_ATTR_TERMCHAR, kTermChar);
    viSetAttribute(session_, VI_ATTR_TMO_VALUE, kTimeoutMs);
    viSetBuf(session_, VI_READ_BUF | VI_WRITE_BUF, kBufferSize);
    viSetAttribute(session_, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
    viSetAttribute(session_, VI_ATTR_RD_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS);
    viSetAttribute(session_, VI_ATTR_SUPPRESS_END_EN, VI_FALSE);
    viFlush(session_, VI_WRITE_BUF);
    viFlush(session_, VI_READ_BUF);
}

// A line feed, a pause, the identification query; the model words are
// searched in the reply's first 100 bytes, letter case ignored. Neither
// statuses of the writes nor that of the read decide, the reply does: a reply
// that names no model fails with the read's error, or VQ42XX_ERROR_UNKNOWN_MODEL
// when the read succeeded.
ViStatus Connection::Identify() {
    Write(commands::kLineFeed);
    timing::Delay(kWaitAfterLineFeed);
    char reply[kIdentityBytes];
    const ViStatus read = Query(core::Command(commands::kIdentify, {}), reply, sizeof reply).status;
    if (!Names(reply, core::kVQ4210.name) && !Names(reply, core::kVQ4220.name)) {
        return read < VI_SUCCESS ? read : VQ42XX_ERROR_UNKNOWN_MODEL;
    }
    // A reply that names both counts as the VQ4220.
    max_frequency_ = (Names(reply, core::kVQ4220.name) ? core::kVQ4220 : core::kVQ4210).max_frequency;
    identity_ = IdentityOf(reply, {});
    return VI_SUCCESS;
}

// Closing the manager closes whatever was opened through it, the find list
// and a session included.
void Connection::CloseManager() {
    viClose(rm_);
    rm_ = VI_NULL;
    session_ = VI_NULL;
}

void Connection::Close() {
    recording_.Stop();
    viClose(session_);
    viClose(rm_);
    session_ = VI_NULL;
    rm_ = VI_NULL;
    out_of_step_ = false;
}

void Connection::Reset() {
    Close();
    max_frequency_ = 0.0;
    identity_ = {};
}

ViStatus Connection::FindInstruments(const char *backend, std::vector<std::string> &names, std::size_t &matches) {
    names.clear();
    matches = 0;
    ViSession rm = VI_NULL;
    if (const ViStatus opened = OpenDefaultRM(backend, &rm); opened < VI_SUCCESS) return opened;
    ViFindList list = VI_NULL;
    ViUInt32 counted = 0;
    char descriptor[VI_FIND_BUFLEN] = {};
    ViStatus status = viFindRsrc(rm, InstrumentExpression().text(), &list, &counted, descriptor);
    for (; status >= VI_SUCCESS; status = viFindNext(list, descriptor)) names.emplace_back(descriptor);
    viClose(rm);
    matches = names.size();
    // The end of the list, and a search that matched nothing, is no failure.
    if (status == VI_ERROR_RSRC_NFOUND) return VI_SUCCESS;
    // A library that cannot list further matches has given the first: the
    // list is whole when the library counted just that one.
    if (status == VI_ERROR_NSUP_OPER && !names.empty()) {
        matches = std::max<std::size_t>(matches, counted);
        return counted == names.size() ? VI_SUCCESS : VQ42XX_WARN_FIRST_MATCH_ONLY;
    }
    return status;
}

ViStatus Connection::SetTimeout(ViUInt32 milliseconds) {
    const ViStatus status = viSetAttribute(session_, VI_ATTR_TMO_VALUE, milliseconds);
    if (status >= VI_SUCCESS) timeout_ms_ = milliseconds;
    return status;
}

void Connection::Traced(Transfer transfer, const void *bytes, std::size_t count, ViStatus status) {
    const std::string_view seen(static_cast<const char *>(bytes), bytes != nullptr ? count : 0);
    recording_.Note(transfer == Transfer::Write ? recording::Direction::Write : recording::Direction::Read, seen,
                    status);
    if (trace_) trace_(transfer, seen, status);
}

ViStatus Connection::Write(std::string_view bytes) {
    return WriteBlock(std::span<const char>(bytes.data(), bytes.size()));
}

ViStatus Connection::Write(const core::Command &command) {
    return command.composed() ? Write(std::string_view(command.text())) : VI_ERROR_INV_PARAMETER;
}

// The trace sees the block once, with the status of the whole.
ViStatus Connection::WriteBlock(std::span<const char> block) {
    ViStatus status = VI_SUCCESS;
    for (std::size_t sent = 0; status >= VI_SUCCESS && (sent < block.size() || block.empty());) {
        const std::span<const char> rest = block.subspan(sent);
        ViUInt32 taken = 0;
        status = viWrite(session_, reinterpret_cast<const unsigned char *>(rest.data()),
                         static_cast<ViUInt32>(rest.size()), &taken);
        taken = std::min(taken, static_cast<ViUInt32>(rest.size()));
        if (status >= VI_SUCCESS && taken == 0 && !rest.empty()) status = VI_ERROR_IO;
        sent += taken;
        if (block.empty()) break;
    }
    Traced(Transfer::Write, block.data(), block.size(), status);
    return status;
}

Connection::QueryResult Connection::Query(const core::Command &query, std::span<char> reply, ViUInt32 count) {
    if (!query.composed()) {
        std::fill(reply.begin(), reply.end(), '\0');
        return {VI_ERROR_INV_PARAMETER, 0, false};
    }
    return Query(std::string_view(query.text()), reply, count);
}

Connection::QueryResult Connection::Query(std::string_view query, std::span<char> reply, ViUInt32 count) {
    std::fill(reply.begin(), reply.end(), '\0');
    if (!CatchUp()) return {VI_ERROR_IO, 0, false};
    const ViStatus written = Write(query);
    ViUInt32 got = 0;
    bool own = true;
    const ViStatus read = ReadFirstOfOwnReply(query, reply.first(std::min<std::size_t>(count, reply.size())), got, own);
    if (!own) return {VI_ERROR_IO, 0, false};
    std::size_t dropped = 0;
    return {core::FirstError(written, core::FirstError(ReadRestOfReply(read, nullptr, dropped), read)), got, true};
}

ViStatus Connection::ReadBlock(const core::Command &query, memory::Block &reply, std::size_t &length) {
    length = 0;
    if (!CatchUp()) return VI_ERROR_IO;
    const ViStatus written = Write(query);
    ViUInt32 got = 0;
    bool own = true;
    const ViStatus read = ReadFirstOfOwnReply(query.text(), reply.bytes(), got, own);
    if (!own) return VI_ERROR_IO;
    length = got;
    return core::FirstError(written, core::FirstError(ReadRestOfReply(read, &reply, length), read));
}

// Reads of a short time-out until one brings nothing, within kMaxCatchUpBytes
// and kMaxCatchUpTime; then the session's own time-out again. False, the
// session still out of step, when the bytes kept coming.
bool Connection::CatchUp() {
    if (!out_of_step_) return true;
    const bool shortened = viSetAttribute(session_, VI_ATTR_TMO_VALUE, kCatchUpReadTimeoutMs) >= VI_SUCCESS;
    const auto give_up = std::chrono::steady_clock::now() + kMaxCatchUpTime;
    unsigned char pending[kReadPiece];
    for (std::size_t read_away = 0; read_away < kMaxCatchUpBytes && std::chrono::steady_clock::now() < give_up;) {
        ViUInt32 got = 0;
        ReadPiece(pending, sizeof pending, got);
        if (got == 0) {
            out_of_step_ = false;
            break;
        }
        read_away += got;
    }
    if (shortened) viSetAttribute(session_, VI_ATTR_TMO_VALUE, timeout_ms_);
    return !out_of_step_;
}

ViStatus Connection::ReadPiece(void *into, ViUInt32 count, ViUInt32 &got) {
    got = 0;
    const ViStatus status = viRead(session_, static_cast<unsigned char *>(into), count, &got);
    got = std::min(got, count);
    Traced(Transfer::Read, into, got, status);
    return status;
}

// The first read of the reply to `query`, into `into`, which holds zeros. A
// reply to another query is read to its end and dropped, and the next one
// read, at most kMaxSkippedReplies times; `own` is false, with zeros in
// `into` again, when no other came, or when such a reply could not be read
// to its end.
ViStatus Connection::ReadFirstOfOwnReply(std::string_view query, std::span<char> into, ViUInt32 &got, bool &own) {
    for (int skipped = 0;; ++skipped) {
        const ViStatus read = ReadPiece(into.data(), static_cast<ViUInt32>(into.size()), got);
        if (read < VI_SUCCESS) out_of_step_ = true;
        own = core::MayAnswer(query, into.first(got));
        if (own) return read;
        std::fill(into.begin(), into.begin() + got, '\0');
        got = 0;
        std::size_t dropped = 0;
        const bool skippable = skipped < kMaxSkippedReplies && read >= VI_SUCCESS &&
                               ReadRestOfReply(read, nullptr, dropped) == VI_SUCCESS && !out_of_step_;
        if (!skippable) {
            out_of_step_ = true;
            return VI_ERROR_IO;
        }
    }
}

// After a read that filled its count: reads on until a read ends the reply or
// kMaxReadOnBytes more have come, into `kept` from `length` on (growing it by
// doubling, so that a long reply costs few copies) or dropped. Returns the
// first error of these reads, else VI_SUCCESS. A reply not read to its end
// leaves the session out of step.
ViStatus Connection::ReadRestOfReply(ViStatus first_read, memory::Block *kept, std::size_t &length) {
    unsigned char dropped[kReadPiece];
    ViStatus status = first_read;
    for (std::size_t read_on = 0; status == VI_SUCCESS_MAX_CNT;) {
        if (read_on == kMaxReadOnBytes) {
            out_of_step_ = true;
            break;
        }
        const std::size_t piece =
            std::min(kept != nullptr ? std::max(kReadPiece, length) : kReadPiece, kMaxReadOnBytes - read_on);
        unsigned char *into = dropped;
        if (kept != nullptr) {
            if (!kept->Grow(length + piece)) {
                out_of_step_ = true;
                return VI_ERROR_ALLOC;
            }
            into = reinterpret_cast<unsigned char *>(kept->data()) + length;
        }
        ViUInt32 taken = 0;
        status = ReadPiece(into, static_cast<ViUInt32>(piece), taken);
        read_on += taken;
        if (kept != nullptr) length += taken;
        if (status < VI_SUCCESS) {
            out_of_step_ = true;
            return status;
        }
        if (taken == 0) break;
    }
    return VI_SUCCESS;
}

}  // namespace vq
