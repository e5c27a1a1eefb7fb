// The device side of a USBTMC interface, written for the tests: it takes the
// bulk-OUT transfers and class requests a host sends, checks their framing,
// hands every complete message to the instrument behind it, and queues that
// instrument's replies as bulk-IN packets. Faults can be scheduled to see the
// host cope with them. Not thread-safe; the USB emulation serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vq::test::usb {

using Bytes = std::vector<std::uint8_t>;

// The instrument behind the interface.
class Instrument {
public:
    virtual ~Instrument() = default;
    // One message as the host wrote it, END on its last byte.
    virtual void Receive(std::string_view message) = 0;
    // The reply now waiting for the host, whole; nullopt when there is none.
    virtual std::optional<std::string> TakeReply() = 0;
};

struct ControlSetup {
    std::uint8_t request_type;
    std::uint8_t request;
    std::uint16_t value;
    std::uint16_t index;
    std::uint16_t length;
};

class TmcDevice {
public:
    struct Options {
        std::uint16_t packet_size = 512;
        std::uint8_t interface_number = 0;
        std::uint8_t bulk_out = 0x01;
        std::uint8_t bulk_in = 0x82;
        bool termchar_capable = false;
        // Payload bytes per reply transfer; a longer reply goes out in several
        // transfers, EOM on the last.
        std::size_t max_transfer = SIZE_MAX;
        // Sends a reply whole even where the request accepts fewer bytes.
        bool ignore_request_size = false;
    };

    enum class OutResult { Taken, Nak, Stall };

    TmcDevice(Instrument &instrument, Options options);

    // Host to device: one bulk-OUT transfer.
    OutResult BulkOut(const std::uint8_t *data, std::size_t size);
    // Device to host: the queued packets that fit into `capacity` bytes, up to
    // and with the first short packet; nullopt while nothing is queued.
    std::optional<Bytes> BulkIn(std::size_t capacity);
    // A class request; nullopt means the device stalls it.
    std::optional<Bytes> Control(const ControlSetup &setup);
    void ClearHalt(std::uint8_t endpoint);
    // The host cancelled a transfer on `endpoint` after its time-out.
    void HostGaveUp(std::uint8_t endpoint);

    // Faults. The next reply waits until the host has given up on a bulk-IN
    // transfer, then arrives (late).
    void AnswerLate() { answer_late_ = true; }
    // The next reply is still being composed when the host aborts the
    // bulk-IN transfer that waited for it; it comes after the abort and
    // waits for the host's next request.
    void AnswerAfterAbort() { answer_after_abort_ = true; }
    // The next reply carries a bTag other than its request's.
    void MistagNextReply() { mistag_ = true; }
    // The next `transfers` bulk-OUT transfers are not taken until the host
    // gives up on them.
    void RefuseBulkOut(int transfers) { refuse_out_ = transfers; }
    // From the next abort of a bulk-IN transfer on, bulk-IN delivers full
    // packets of noise without end, until StopSending.
    void FloodAfterAbort() { flood_after_abort_ = true; }
    void StopSending() { flooding_ = false; }

    const Options &options() const { return options_; }
    // Every bulk-OUT transfer as it arrived, every message, every request.
    const std::vector<Bytes> &bulk_out_transfers() const { return out_transfers_; }
    const std::vector<std::string> &messages() const { return messages_; }
    const std::vector<ControlSetup> &control_requests() const { return controls_; }
    // Framing faults found in what the host sent; empty when all was right.
    const std::vector<std::string> &faults() const { return faults_; }

private:
    struct PendingRequest {
        std::uint8_t tag;
        std::uint32_t size;
    };

    void TakeMessageOut(const std::uint8_t *data, std::size_t size);
    void TakeRequest(const std::uint8_t *data, std::size_t size);
    void Serve();
    void Queue(const Bytes &transfer);
    std::optional<Bytes> AbortBulkIn(std::uint8_t tag);
    void Fault(std::string text) { faults_.push_back(std::move(text)); }

    Instrument &instrument_;
    Options options_;
    std::string message_;      // the message being received
    std::string output_;       // reply bytes not yet sent
    std::string held_;         // a late reply
    std::string after_abort_;  // a reply that comes after the next abort of bulk-IN
    std::optional<PendingRequest> request_;
    std::uint8_t in_tag_ = 0;  // bTag of the last transfer queued on bulk-IN
    std::deque<Bytes> packets_;
    bool out_halted_ = false;
    bool answer_late_ = false;
    bool answer_after_abort_ = false;
    bool mistag_ = false;
    int refuse_out_ = 0;
    bool flood_after_abort_ = false;
    bool flooding_ = false;

    std::vector<Bytes> out_transfers_;
    std::vector<std::string> messages_;
    std::vector<ControlSetup> controls_;
    std::vector<std::string> faults_;
};

}  // namespace vq::test::usb
