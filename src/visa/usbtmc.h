// USBTMC bulk messaging on one interface of a device: message headers and
// padding, bTag sequencing, reply parsing and the abort sequences after a
// time-out. Independent of any USB library: the device is reached through a
// small transport, which the built-in USB backend implements over libusb.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "visa/session_settings.h"
#include "visa/visa.h"

namespace vq::usbtmc {

enum class TransferResult { Ok, Timeout, Stall, Disconnected, Failed };

// The raw transfers a link needs. Time-outs in milliseconds, 0 meaning no
// limit. `transferred` holds the bytes moved, also when a transfer ends early.
class Transport {
public:
    virtual ~Transport() = default;

    // One bulk transfer on `endpoint` (bit 7 set: device to host). A bulk-IN
    // transfer ends at a short packet or when `size` bytes have arrived.
    virtual TransferResult Bulk(std::uint8_t endpoint, std::uint8_t *data, std::size_t size, unsigned timeout_ms,
                                std::size_t &transferred) = 0;

    // A request and its reply: the bulk-OUT transfer `request`, then a
    // bulk-IN transfer of up to `reply_capacity` bytes. `request_result` tells
    // how the OUT transfer ended; when it failed, the IN transfer does not
    // count. A transport that can should submit the IN transfer first, so that
    // it is ready when the device answers; this one runs the two in turn.
    virtual TransferResult Request(std::uint8_t out_endpoint, std::uint8_t *request, std::size_t request_size,
                                   std::uint8_t in_endpoint, std::uint8_t *reply, std::size_t reply_capacity,
                                   unsigned timeout_ms, TransferResult &request_result, std::size_t &received);

    // One control transfer from the device to the host.
    virtual TransferResult ControlIn(std::uint8_t request_type, std::uint8_t request, std::uint16_t value,
                                     std::uint16_t index, std::uint8_t *data, std::uint16_t size, unsigned timeout_ms,
                                     std::size_t &transferred) = 0;

    // Clears a halted endpoint (CLEAR_FEATURE ENDPOINT_HALT).
    virtual TransferResult ClearHalt(std::uint8_t endpoint) = 0;
};

// Where the interface's messages go, from its descriptors.
struct Endpoints {
    std::uint8_t interface_number;
    std::uint8_t bulk_out;
    std::uint8_t bulk_in;
    std::uint16_t packet_size;  // wMaxPacketSize of the bulk-IN endpoint
};

using Settings = visa::SessionSettings;

// Message ids and class requests on the default control pipe.
enum MsgId : std::uint8_t { DEV_DEP_MSG_OUT = 1, REQUEST_DEV_DEP_MSG_IN = 2, DEV_DEP_MSG_IN = 2 };
enum Request : std::uint8_t {
    INITIATE_ABORT_BULK_OUT = 1,
    CHECK_ABORT_BULK_OUT_STATUS = 2,
    INITIATE_ABORT_BULK_IN = 3,
    CHECK_ABORT_BULK_IN_STATUS = 4,
    INITIATE_CLEAR = 5,
    CHECK_CLEAR_STATUS = 6,
    GET_CAPABILITIES = 7,
};
enum Status : std::uint8_t { STATUS_SUCCESS = 0x01, STATUS_PENDING = 0x02, STATUS_FAILED = 0x80 };
constexpr std::size_t kHeaderSize = 12;

// The most bytes an abort reads out of bulk-IN before it gives up on a device
// that keeps sending; the session's time-out bounds it too.
constexpr std::size_t kMaxDrainBytes = 1u << 20;

// One USBTMC interface in use: VISA's viWrite and viRead over its bulk
// endpoints. A device that disappears leaves the link lost: every later
// operation gives VI_ERROR_CONN_LOST.
class Link {
public:
    Link(Transport &transport, const Endpoints &endpoints);

    Settings &settings() { return settings_; }
    bool lost() const { return lost_; }

    // Sends `count` bytes as one message: one transfer (header, payload,
    // padding), EOM on its last byte when send_end is set.
    visa::ViStatus Write(const std::uint8_t *buf, visa::ViUInt32 count, visa::ViUInt32 &written);

    // Reads up to `count` bytes; ends at EOM, at the termination character,
    // at the count (the rest of the reply kept for the next read) or at the
    // time-out, after which the transfer is aborted.
    visa::ViStatus Read(std::uint8_t *buf, visa::ViUInt32 count, visa::ViUInt32 &received);

private:
    class Deadline;

    bool TermcharCapable();
    std::uint8_t NextTag();
    std::optional<visa::ViStatus> Deliver(std::uint8_t *buf, visa::ViUInt32 count, visa::ViUInt32 &received);
    visa::ViStatus RequestTransfer(visa::ViUInt32 wanted, const Deadline &deadline);
    visa::ViStatus ReceiveRest(const Deadline &deadline);
    std::size_t PrepareIn(std::size_t wanted);
    void Keep(const std::uint8_t *payload, std::size_t size);
    void ResetReply();
    visa::ViStatus Outcome(TransferResult result, std::uint8_t endpoint, std::uint8_t tag);

    void AbortBulkOut(std::uint8_t tag);
    void AbortBulkIn(std::uint8_t tag);
    bool AbortRequest(std::uint8_t request, std::uint16_t value, std::uint8_t endpoint, std::uint8_t *reply,
                      std::uint16_t size, const Deadline &deadline);
    bool AwaitAbort(std::uint8_t check_request, std::uint8_t endpoint, const Deadline &deadline);
    bool DrainBulkIn(const Deadline &deadline);
    unsigned AbortTimeout() const;

    Transport &transport_;
    Endpoints endpoints_;
    Settings settings_;
    // Whether the device can end a reply at the termination character itself:
    // asked the first time a read would use it, so that opening costs no
    // request. Without an answer the link ends reads at it alone.
    std::optional<bool> termchar_capable_;
    bool lost_ = false;
    std::uint8_t last_tag_ = 0;

    std::vector<std::uint8_t> out_;  // one bulk-OUT transfer as composed
    std::vector<std::uint8_t> in_;   // one bulk-IN transfer as received

    // The reply being received: payload bytes not yet handed to a read, what
    // the device still owes of its current transfer, and whether that
    // transfer ends the message.
    std::vector<std::uint8_t> kept_;
    std::size_t kept_at_ = 0;
    std::uint32_t transfer_rest_ = 0;
    bool transfer_eom_ = false;
    std::uint8_t request_tag_ = 0;

    std::size_t drain_budget_ = 0;    // bytes the abort in progress may still read out
    bool bulk_in_unsettled_ = false;  // an abort of bulk-IN gave up on a device still sending
};

}  // namespace vq::usbtmc
