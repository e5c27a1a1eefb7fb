/*
 * Plays the device end of USBTMC in memory for a caller that passes in whole transfers and takes
 * packets out. BulkOut checks the header and hands over to TakeMessageOut, which gathers a message
 * for the instrument, or TakeRequest, which notes how much the host accepts. Both end in Serve,
 * which sends once a request and reply bytes are both present, so the two may arrive in either
 * order. Framing mistakes are collected as faults while the transfer is still processed where
 * possible. Scheduled faults are flags and a counter, used up where they act.
 */
#include "tmc_device.h"

#include <algorithm>
#include <utility>

namespace vq::test::usb {
namespace {

// What the standard defines, spelled out here on the device's side.
constexpr std::uint8_t kDevDepMsgOut = 1, kRequestDevDepMsgIn = 2, kDevDepMsgIn = 2;
constexpr std::uint8_t kInitiateAbortBulkOut = 1, kCheckAbortBulkOutStatus = 2, kInitiateAbortBulkIn = 3,
                       kCheckAbortBulkInStatus = 4, kInitiateClear = 5, kCheckClearStatus = 6, kGetCapabilities = 7;
constexpr std::uint8_t kSuccess = 0x01, kPending = 0x02, kFailed = 0x80, kTransferNotInProgress = 0x81;
constexpr std::uint8_t kToInterface = 0xA1, kToEndpoint = 0xA2;
constexpr std::size_t kHeader = 12;

// The top byte is cast before its shift, since 0x80 << 24 does not fit a signed int. Bytes 00 02
// 00 00 give 512.
std::uint32_t Le32(const std::uint8_t *bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Rounds the payload up to a multiple of four: 5 bytes give 12 + 8 = 20 in all, and so do 8.
std::size_t Padded(std::size_t payload) { return kHeader + (payload + 3) / 4 * 4; }

}  // namespace

TmcDevice::TmcDevice(Instrument &instrument, Options options) : instrument_(instrument), options_(options) {}

TmcDevice::OutResult TmcDevice::BulkOut(const std::uint8_t *data, std::size_t size) {
    if (out_halted_) {
        Fault("bulk-OUT transfer while the endpoint is halted");
        return OutResult::Stall;
    }
    // Nothing is recorded and the counter stays: HostGaveUp counts it down, so one refusal lasts
    // until the host cancels, however often it retries.
    if (refuse_out_ > 0) return OutResult::Nak;
    out_transfers_.emplace_back(data, data + size);
    // Stops here because the checks below read header bytes that a shorter transfer does not have.
    if (size < kHeader) {
        Fault("bulk-OUT transfer of " + std::to_string(size) + " bytes, shorter than a header");
        return OutResult::Taken;
    }
    const std::uint8_t tag = data[1];
    // Tag 0x01 needs 0xFE after it. The cast matters: ~ yields an int, which would not compare
    // equal to a byte.
    if (tag == 0 || data[2] != static_cast<std::uint8_t>(~tag) || data[3] != 0) Fault("bad bTag bytes");
    if (data[0] == kDevDepMsgOut) {
        TakeMessageOut(data, size);
    } else if (data[0] == kRequestDevDepMsgIn) {
        TakeRequest(data, size);
    } else {
        Fault("unknown MsgID " + std::to_string(data[0]));
    }
    return OutResult::Taken;
}

// Appends one transfer's payload to message_ and delivers the whole once a transfer carries EOM.
// BulkOut has made sure of a full header, so size - kHeader cannot wrap.
void TmcDevice::TakeMessageOut(const std::uint8_t *data, std::size_t size) {
    const std::uint32_t payload = Le32(data + 4);
    const std::uint8_t attributes = data[8];
    if (payload == 0) Fault("DEV_DEP_MSG_OUT with TransferSize 0");
    if ((attributes & ~1) != 0 || data[9] != 0 || data[10] != 0 || data[11] != 0) Fault("reserved header bits set");
    // The size is compared first so that the search for non-zero padding starts inside the buffer.
    // "*IDN?\n" has 6 bytes and must come as 20, the last two zero.
    if (size != Padded(payload)) {
        Fault("DEV_DEP_MSG_OUT of " + std::to_string(size) + " bytes for TransferSize " + std::to_string(payload));
    } else if (std::any_of(data + kHeader + payload, data + size, [](std::uint8_t b) { return b != 0; })) {
        Fault("alignment bytes not zero");
    }
    message_.append(reinterpret_cast<const char *>(data + kHeader), std::min<std::size_t>(payload, size - kHeader));
    if ((attributes & 1) == 0) return;
    messages_.push_back(message_);
    instrument_.Receive(message_);
    message_.clear();
    // A late reply goes to held_ before after_abort_ is considered. Both flags are cleared only
    // when a reply exists, so a message without an answer leaves them armed.
    if (std::optional<std::string> reply = instrument_.TakeReply()) {
        (answer_late_ ? held_ : answer_after_abort_ ? after_abort_ : output_) += *reply;
        answer_late_ = false;
        answer_after_abort_ = false;
    }
    Serve();
}

void TmcDevice::TakeRequest(const std::uint8_t *data, std::size_t size) {
    const std::uint8_t attributes = data[8];
    if (size != kHeader) Fault("REQUEST_DEV_DEP_MSG_IN of " + std::to_string(size) + " bytes");
    if ((attributes & ~2) != 0 || data[10] != 0 || data[11] != 0) Fault("reserved header bits set");
    if ((attributes & 2) != 0 && !options_.termchar_capable) Fault("TermCharEnabled on a device without TermChar");
    // The newer request still replaces the pending one.
    if (request_) Fault("REQUEST_DEV_DEP_MSG_IN while another is pending");
    request_ = PendingRequest{data[1], Le32(data + 4)};
    Serve();
}

// Answers the pending request from the reply waiting, if any.
void TmcDevice::Serve() {
    if (!request_ || output_.empty()) return;
    std::size_t size =
        options_.ignore_request_size ? output_.size() : std::min<std::size_t>(output_.size(), request_->size);
    // With 100 bytes waiting, a request for 80 and a limit of 30, 30 go out without EOM and 70
    // wait for the next request.
    size = std::min(size, options_.max_transfer);
    const bool eom = size == output_.size();
    // Maps 1 to 2 and 255 to 1, so the tag is wrong but not zero. Its complement matches it, and
    // only comparing with the request reveals the fault.
    const std::uint8_t tag = mistag_ ? static_cast<std::uint8_t>(request_->tag % 255 + 1) : request_->tag;
    mistag_ = false;

    Bytes transfer(Padded(size), 0);
    transfer[0] = kDevDepMsgIn;
    transfer[1] = tag;
    transfer[2] = static_cast<std::uint8_t>(~tag);
    for (int i = 0; i < 4; ++i) transfer[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    transfer[8] = eom ? 1 : 0;
    std::copy_n(output_.begin(), size, transfer.begin() + kHeader);
    output_.erase(0, size);
    // Keeps the request's own tag even after a mistagged reply, since that is the one AbortBulkIn
    // compares with.
    in_tag_ = request_->tag;
    request_.reset();
    Queue(transfer);
}

// Splits a transfer into packets; one of whole packets ends with a
// zero-length packet.
void TmcDevice::Queue(const Bytes &transfer) {
    const std::size_t packet = options_.packet_size;
    for (std::size_t at = 0; at < transfer.size(); at += packet) {
        packets_.emplace_back(transfer.begin() + at, transfer.begin() + std::min(at + packet, transfer.size()));
    }
    // The short packet marks the end: 512 bytes go as a full packet and an empty one, 20 bytes as
    // one short packet.
    if (transfer.size() % packet == 0) packets_.emplace_back();
}

std::optional<Bytes> TmcDevice::BulkIn(std::size_t capacity) {
    if (flooding_) return Bytes(std::max<std::size_t>(capacity / options_.packet_size, 1) * options_.packet_size, 0xA5);
    if (packets_.empty()) return std::nullopt;
    if (capacity < packets_.front().size()) {
        Fault("bulk-IN transfer of " + std::to_string(capacity) + " bytes cannot take a packet");
        return std::nullopt;
    }
    Bytes transfer;
    // The first size test concerns empty packets, which would fit even a full buffer: with room
    // for 512, a full packet is returned and the empty one waits for the next call.
    while (!packets_.empty() && transfer.size() < capacity && transfer.size() + packets_.front().size() <= capacity) {
        const Bytes packet = std::move(packets_.front());
        packets_.pop_front();
        transfer.insert(transfer.end(), packet.begin(), packet.end());
        if (packet.size() < options_.packet_size) break;
    }
    return transfer;
}

// The top bit of an endpoint address means device to host. Giving up on bulk-OUT uses up one
// refusal; giving up on bulk-IN releases the late reply, which is queued at once if its request is
// still pending.
void TmcDevice::HostGaveUp(std::uint8_t endpoint) {
    if ((endpoint & 0x80) == 0) {
        if (refuse_out_ > 0) --refuse_out_;
        return;
    }
    if (held_.empty()) return;
    output_ += held_;
    held_.clear();
    Serve();
}

void TmcDevice::ClearHalt(std::uint8_t endpoint) {
    if (endpoint == options_.bulk_out) out_halted_ = false;
}

std::optional<Bytes> TmcDevice::Control(const ControlSetup &setup) {
    controls_.push_back(setup);
    const bool to_bulk_in = setup.request_type == kToEndpoint && setup.index == options_.bulk_in;
    const bool to_bulk_out = setup.request_type == kToEndpoint && setup.index == options_.bulk_out;
    const bool to_interface = setup.request_type == kToInterface && setup.index == options_.interface_number;
    // Callers stall when this fails. Its limit on value also means the cast to a tag below loses
    // nothing in an accepted request.
    const auto expect = [&](bool addressed, std::uint16_t length) {
        if (addressed && setup.length == length && setup.value <= 0xFF) return true;
        Fault("malformed class request " + std::to_string(setup.request));
        return false;
    };
    const auto tag = static_cast<std::uint8_t>(setup.value);
    switch (setup.request) {
        case kInitiateAbortBulkIn: {
            if (!expect(to_bulk_in, 2)) return std::nullopt;
            std::optional<Bytes> answer = AbortBulkIn(tag);
            // Has to follow AbortBulkIn, which empties output_ when it succeeds. Serve is not
            // called, so the reply waits for the next request.
            output_ += std::exchange(after_abort_, {});
            return answer;
        }
        case kCheckAbortBulkInStatus: {
            if (!expect(to_bulk_in, 8)) return std::nullopt;
            // Reports pending until the host has read the queue empty; a flood keeps it pending
            // until StopSending.
            const bool fifo_holds_data = flooding_ || !packets_.empty();
            return Bytes{fifo_holds_data ? kPending : kSuccess,
                         fifo_holds_data ? std::uint8_t{1} : std::uint8_t{0},
                         0,
                         0,
                         0,
                         0,
                         0,
                         0};
        }
        case kInitiateAbortBulkOut:
            if (!expect(to_bulk_out, 2)) return std::nullopt;
            message_.clear();
            // Bulk-OUT stalls from here until ClearHalt names that endpoint.
            out_halted_ = true;
            return Bytes{kSuccess, tag};
        case kCheckAbortBulkOutStatus:
            if (!expect(to_bulk_out, 8)) return std::nullopt;
            return Bytes{kSuccess, 0, 0, 0, 0, 0, 0, 0};
        case kInitiateClear:
            if (!expect(to_interface, 1)) return std::nullopt;
            message_.clear();
            output_.clear();
            held_.clear();
            after_abort_.clear();
            request_.reset();
            packets_.clear();
            return Bytes{kSuccess};
        case kCheckClearStatus:
            if (!expect(to_interface, 2)) return std::nullopt;
            return Bytes{kSuccess, 0};
        case kGetCapabilities: {
            if (!expect(to_interface, 0x18)) return std::nullopt;
            Bytes capabilities(0x18, 0);
            capabilities[0] = kSuccess;
            capabilities[3] = 0x01;  // bcdUSBTMC 1.00
            capabilities[5] = options_.termchar_capable ? 1 : 0;
            return capabilities;
        }
        default:
            return std::nullopt;
    }
}

// Ends the transfer in progress: what already sits in the FIFO (one packet
// here) stays for the host to read, and a short packet closes it.
std::optional<Bytes> TmcDevice::AbortBulkIn(std::uint8_t tag) {
    // The exchange stands first so that it runs even when flooding_ is already set. The flood
    // starts whatever status the abort returns.
    flooding_ = std::exchange(flood_after_abort_, false) || flooding_;
    if (!request_ && packets_.empty()) return Bytes{kFailed, tag};
    // An unanswered request counts as the transfer in progress; without one it is the transfer
    // queued last.
    const std::uint8_t current = request_ ? request_->tag : in_tag_;
    if (tag != current) return Bytes{kTransferNotInProgress, current};
    request_.reset();
    output_.clear();
    if (packets_.size() > 1) packets_.resize(1);
    // A full 512-byte packet gets an empty one after it, while a 20-byte packet already ends the
    // transfer by itself.
    if (packets_.empty() || packets_.front().size() == options_.packet_size) packets_.emplace_back();
    return Bytes{kSuccess, tag};
}

}  // namespace vq::test::usb
