#include "visa/usbtmc.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/timing.h"

namespace vq::usbtmc {
namespace {

using visa::ViStatus;
using visa::ViUInt32;

// Payload bytes per transfer in either direction; a longer message or read is
// carried by several transfers. Far above any message of the driver.
constexpr std::uint32_t kMaxTransferSize = 1u << 20;

// The pause between two CHECK requests while a device reports an abort as
// pending.
constexpr double kPendingPollSeconds = 0.001;

// Bound of one whole abort sequence (the session's time-out when shorter), and
// of a capabilities request.
constexpr ViUInt32 kAbortTimeoutMs = 1000;
constexpr unsigned kControlTimeoutMs = 1000;

// bmRequestType of class requests: device to host, to the interface or to an
// endpoint.
constexpr std::uint8_t kToInterface = 0xA1;
constexpr std::uint8_t kToEndpoint = 0xA2;

constexpr std::uint8_t kEom = 0x01;
constexpr std::uint8_t kTermCharEnabled = 0x02;
constexpr std::size_t kDrainPackets = 16;

void PutHeader(std::uint8_t *header, std::uint8_t msg_id, std::uint8_t tag, std::uint32_t size) {
    header[0] = msg_id;
    header[1] = tag;
    header[2] = static_cast<std::uint8_t>(~tag);
    header[3] = 0;
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

bool HeaderAnswers(const std::uint8_t *header, std::uint8_t tag) {
    return header[0] == DEV_DEP_MSG_IN && header[1] == tag && header[2] == static_cast<std::uint8_t>(~tag) &&
           header[3] == 0;
}

std::uint32_t TransferSize(const std::uint8_t *header) {
    return header[4] | header[5] << 8 | header[6] << 16 | static_cast<std::uint32_t>(header[7]) << 24;
}

bool IsIn(std::uint8_t endpoint) { return (endpoint & 0x80) != 0; }

}  // namespace

TransferResult Transport::Request(std::uint8_t out_endpoint, std::uint8_t *request, std::size_t request_size,
                                  std::uint8_t in_endpoint, std::uint8_t *reply, std::size_t reply_capacity,
                                  unsigned timeout_ms, TransferResult &request_result, std::size_t &received) {
    std::size_t sent = 0;
    received = 0;
    request_result = Bulk(out_endpoint, request, request_size, timeout_ms, sent);
    return request_result == TransferResult::Ok ? Bulk(in_endpoint, reply, reply_capacity, timeout_ms, received)
                                                : request_result;
}

// The end of an operation's time-out.
class Link::Deadline {
public:
    explicit Deadline(ViUInt32 timeout_ms)
        : infinite_(timeout_ms == visa::VI_TMO_INFINITE), end_(Clock::now() + std::chrono::milliseconds(timeout_ms)) {}

    // Milliseconds left for the next transfer; at least 1, as 0 means no
    // limit to a transport.
    unsigned Remaining() const {
        if (infinite_) return 0;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return left < 1 ? 1u : static_cast<unsigned>(left);
    }

    bool Expired() const { return !infinite_ && Clock::now() >= end_; }

private:
    using Clock = std::chrono::steady_clock;
    bool infinite_;
    Clock::time_point end_;
};

Link::Link(Transport &transport, const Endpoints &endpoints) : transport_(transport), endpoints_(endpoints) {}

bool Link::TermcharCapable() {
    if (!termchar_capable_) {
        std::uint8_t reply[24] = {};
        std::size_t got = 0;
        const TransferResult result =
            transport_.ControlIn(kToInterface, GET_CAPABILITIES, 0, endpoints_.interface_number, reply, sizeof reply,
                                 kControlTimeoutMs, got);
        termchar_capable_ = result == TransferResult::Ok && got >= 6 && reply[0] == STATUS_SUCCESS && (reply[5] & 1);
    }
    return *termchar_capable_;
}

std::uint8_t Link::NextTag() {
    last_tag_ = last_tag_ == 255 ? 1 : last_tag_ + 1;
    return last_tag_;
}

ViStatus Link::Write(const std::uint8_t *buf, ViUInt32 count, ViUInt32 &written) {
    written = 0;
    if (lost_) return visa::VI_ERROR_CONN_LOST;
    const Deadline deadline(settings_.timeout_ms);
    while (written < count) {
        const std::uint32_t size = std::min(count - written, kMaxTransferSize);
        const bool eom = settings_.send_end && written + size == count;
        const std::uint8_t tag = NextTag();
        const std::size_t padded = kHeaderSize + (size + 3) / 4 * 4;
        out_.assign(padded, 0);
        PutHeader(out_.data(), DEV_DEP_MSG_OUT, tag, size);
        out_[8] = eom ? kEom : 0;
        std::memcpy(out_.data() + kHeaderSize, buf + written, size);
        std::size_t sent = 0;
        const ViStatus status =
            Outcome(transport_.Bulk(endpoints_.bulk_out, out_.data(), padded, deadline.Remaining(), sent),
                    endpoints_.bulk_out, tag);
        if (status != visa::VI_SUCCESS) {
            written +=
                static_cast<ViUInt32>(std::clamp<std::size_t>(sent, kHeaderSize, kHeaderSize + size) - kHeaderSize);
            return status;
        }
        written += size;
    }
    return visa::VI_SUCCESS;
}

ViStatus Link::Read(std::uint8_t *buf, ViUInt32 count, ViUInt32 &received) {
    received = 0;
    if (lost_) return visa::VI_ERROR_CONN_LOST;
    const Deadline deadline(settings_.timeout_ms);
    // A device that went on sending after an abort must have stopped before
    // a request can be told from its stale bytes.
    if (bulk_in_unsettled_) {
        drain_budget_ = kMaxDrainBytes;
        bulk_in_unsettled_ = !AwaitAbort(CHECK_ABORT_BULK_IN_STATUS, endpoints_.bulk_in, deadline);
        if (bulk_in_unsettled_) return lost_ ? visa::VI_ERROR_CONN_LOST : visa::VI_ERROR_IO;
    }
    for (bool first = true;; first = false) {
        if (const std::optional<ViStatus> end = Deliver(buf, count, received)) return *end;
        // Only a device that keeps sending transfers which end nothing gets here
        // again and again; the time-out bounds that too.
        if (!first && deadline.Expired()) {
            if (transfer_rest_ > 0) AbortBulkIn(request_tag_);
            return visa::VI_ERROR_TMO;
        }
        const ViStatus status =
            transfer_rest_ > 0 ? ReceiveRest(deadline) : RequestTransfer(count - received, deadline);
        if (status != visa::VI_SUCCESS) return status;
    }
}

// Hands kept reply bytes to the read; the read's status once it has ended.
std::optional<ViStatus> Link::Deliver(std::uint8_t *buf, ViUInt32 count, ViUInt32 &received) {
    const std::uint8_t *from = kept_.data() + kept_at_;
    std::size_t take = std::min<std::size_t>(kept_.size() - kept_at_, count - received);
    bool at_termchar = false;
    if (settings_.termchar_enabled && take > 0) {
        if (const void *hit = std::memchr(from, settings_.termchar, take)) {
            take = static_cast<const std::uint8_t *>(hit) - from + 1;
            at_termchar = true;
        }
    }
    if (take > 0) std::memcpy(buf + received, from, take);
    received += static_cast<ViUInt32>(take);
    kept_at_ += take;
    if (kept_at_ == kept_.size() && transfer_rest_ == 0 && transfer_eom_) {
        transfer_eom_ = false;
        if (!settings_.suppress_end) return visa::VI_SUCCESS;
    }
    if (at_termchar) return visa::VI_SUCCESS_TERM_CHAR;
    if (received == count) return visa::VI_SUCCESS_MAX_CNT;
    return std::nullopt;
}

ViStatus Link::RequestTransfer(ViUInt32 wanted, const Deadline &deadline) {
    const std::uint32_t size = std::min(wanted, kMaxTransferSize);
    const std::uint8_t tag = NextTag();
    out_.assign(kHeaderSize, 0);
    PutHeader(out_.data(), REQUEST_DEV_DEP_MSG_IN, tag, size);
    if (settings_.termchar_enabled && TermcharCapable()) {
        out_[8] = kTermCharEnabled;
        out_[9] = settings_.termchar;
    }
    request_tag_ = tag;
    const std::size_t capacity = PrepareIn(kHeaderSize + size);
    TransferResult request_result = TransferResult::Ok;
    std::size_t got = 0;
    const TransferResult reply_result =
        transport_.Request(endpoints_.bulk_out, out_.data(), kHeaderSize, endpoints_.bulk_in, in_.data(), capacity,
                           deadline.Remaining(), request_result, got);
    if (const ViStatus status = Outcome(request_result, endpoints_.bulk_out, tag); status != visa::VI_SUCCESS) {
        return status;
    }
    if (const ViStatus status = Outcome(reply_result, endpoints_.bulk_in, tag); status != visa::VI_SUCCESS) {
        return status;
    }
    if (got < kHeaderSize || !HeaderAnswers(in_.data(), tag)) {
        // A stale or foreign transfer: never data of this read.
        AbortBulkIn(tag);
        return visa::VI_ERROR_IO;
    }
    transfer_rest_ = TransferSize(in_.data());
    transfer_eom_ = (in_[8] & kEom) != 0;
    Keep(in_.data() + kHeaderSize, got - kHeaderSize);
    return visa::VI_SUCCESS;
}

ViStatus Link::ReceiveRest(const Deadline &deadline) {
    std::size_t got = 0;
    const std::size_t capacity = PrepareIn(transfer_rest_);
    const ViStatus status =
        Outcome(transport_.Bulk(endpoints_.bulk_in, in_.data(), capacity, deadline.Remaining(), got),
                endpoints_.bulk_in, request_tag_);
    if (status == visa::VI_SUCCESS) Keep(in_.data(), got);
    return status;
}

// Room for one bulk-IN transfer of up to `wanted` bytes: rounded up past the
// device's alignment bytes and one packet more, so that a zero-length packet
// closing a transfer of whole packets ends this one.
std::size_t Link::PrepareIn(std::size_t wanted) {
    const std::size_t packet = std::max<std::size_t>(endpoints_.packet_size, 1);
    const std::size_t bytes = std::min<std::size_t>(wanted, kHeaderSize + kMaxTransferSize);
    const std::size_t capacity = ((bytes + 3) / packet + 1) * packet;
    if (in_.size() < capacity) in_.resize(capacity);
    return capacity;
}

// Keeps the payload of a received transfer for the reads; bytes past its
// TransferSize are the device's alignment and are dropped.
void Link::Keep(const std::uint8_t *payload, std::size_t size) {
    const std::size_t take = std::min<std::size_t>(size, transfer_rest_);
    if (kept_at_ == kept_.size()) {
        kept_.clear();
        kept_at_ = 0;
    }
    kept_.insert(kept_.end(), payload, payload + take);
    transfer_rest_ -= static_cast<std::uint32_t>(take);
}

void Link::ResetReply() {
    kept_.clear();
    kept_at_ = 0;
    transfer_rest_ = 0;
    transfer_eom_ = false;
}

// What the end of a transfer means for the operation. A time-out aborts the
// transfer as the standard requires; a halted endpoint is cleared.
ViStatus Link::Outcome(TransferResult result, std::uint8_t endpoint, std::uint8_t tag) {
    if (result == TransferResult::Ok) return visa::VI_SUCCESS;
    if (result == TransferResult::Timeout) {
        if (IsIn(endpoint)) {
            AbortBulkIn(tag);
        } else {
            AbortBulkOut(tag);
        }
        return visa::VI_ERROR_TMO;
    }
    if (IsIn(endpoint)) ResetReply();
    if (result == TransferResult::Disconnected) {
        lost_ = true;
        return visa::VI_ERROR_CONN_LOST;
    }
    if (result == TransferResult::Stall) transport_.ClearHalt(endpoint);
    return visa::VI_ERROR_IO;
}

unsigned Link::AbortTimeout() const { return std::min(settings_.timeout_ms, kAbortTimeoutMs); }

void Link::AbortBulkOut(std::uint8_t tag) {
    const Deadline deadline(AbortTimeout());
    std::uint8_t reply[2];
    if (!AbortRequest(INITIATE_ABORT_BULK_OUT, tag, endpoints_.bulk_out, reply, sizeof reply, deadline) ||
        reply[0] != STATUS_SUCCESS) {
        return;
    }
    AwaitAbort(CHECK_ABORT_BULK_OUT_STATUS, endpoints_.bulk_out, deadline);
    transport_.ClearHalt(endpoints_.bulk_out);
}

// Discards the reply in progress; the device ends its transfer with a short
// packet, which is read here with whatever its FIFO held before it. A device
// that keeps sending is given up on after the time-out or kMaxDrainBytes, and
// the next read first waits for it to settle.
void Link::AbortBulkIn(std::uint8_t tag) {
    ResetReply();
    const Deadline deadline(AbortTimeout());
    drain_budget_ = kMaxDrainBytes;
    std::uint8_t reply[2];
    if (!AbortRequest(INITIATE_ABORT_BULK_IN, tag, endpoints_.bulk_in, reply, sizeof reply, deadline) ||
        reply[0] != STATUS_SUCCESS) {
        return;
    }
    DrainBulkIn(deadline);
    bulk_in_unsettled_ = !AwaitAbort(CHECK_ABORT_BULK_IN_STATUS, endpoints_.bulk_in, deadline);
}

bool Link::AbortRequest(std::uint8_t request, std::uint16_t value, std::uint8_t endpoint, std::uint8_t *reply,
                        std::uint16_t size, const Deadline &deadline) {
    std::size_t got = 0;
    const TransferResult result =
        transport_.ControlIn(kToEndpoint, request, value, endpoint, reply, size, deadline.Remaining(), got);
    if (result == TransferResult::Disconnected) lost_ = true;
    return result == TransferResult::Ok && got == size;
}

// Repeats the CHECK request while the device reports the abort as pending,
// reading out its bulk-IN FIFO first whenever it says it still holds data.
// False when the abort was still pending as the deadline or the budget of
// bytes ran out.
bool Link::AwaitAbort(std::uint8_t check_request, std::uint8_t endpoint, const Deadline &deadline) {
    std::uint8_t reply[8];
    for (;;) {
        if (deadline.Expired() || (IsIn(endpoint) && drain_budget_ == 0)) return false;
        if (!AbortRequest(check_request, 0, endpoint, reply, sizeof reply, deadline)) return !lost_;
        if (reply[0] != STATUS_PENDING) return true;
        const bool fifo_holds_data = IsIn(endpoint) && (reply[1] & 1);
        if (!fifo_holds_data || !DrainBulkIn(deadline)) timing::Delay(kPendingPollSeconds);
    }
}

// Reads bulk-IN until a short packet ends a transfer, within the deadline and
// the abort's budget of bytes. False when no short packet came.
bool Link::DrainBulkIn(const Deadline &deadline) {
    const std::size_t capacity = PrepareIn(std::size_t{endpoints_.packet_size} * kDrainPackets);
    while (!deadline.Expired() && drain_budget_ > 0) {
        std::size_t got = 0;
        const TransferResult result =
            transport_.Bulk(endpoints_.bulk_in, in_.data(), capacity, deadline.Remaining(), got);
        if (result == TransferResult::Disconnected) lost_ = true;
        if (result != TransferResult::Ok) return false;
        if (got < capacity) return true;
        drain_budget_ -= std::min(drain_budget_, got);
    }
    return false;
}

}  // namespace vq::usbtmc
