// USBTMC framing against an in-memory device: what goes out on the bulk and
// control pipes, byte for byte, and how replies, faults and time-outs end.
#include "visa/usbtmc.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "emulator/tmc_device.h"

namespace vq::test::usb {
namespace {

using namespace visa;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using usbtmc::TransferResult;

// Answers each message it knows with its scripted reply.
class ScriptedInstrument final : public Instrument {
public:
    // Keys must match the whole message, terminator included. The transparent std::less<> lets
    // Receive look up a string_view without building a string.
    std::map<std::string, std::string, std::less<>> answers;

    void Receive(std::string_view message) override {
        // An unknown message leaves reply_ as it was, so with nothing pending the device has
        // nothing to send. The time-out tests rely on this with "NOTHING?\n".
        const auto found = answers.find(message);
        if (found != answers.end()) reply_ = found->second;
    }
    // The exchange empties reply_, so a reply is handed out once and a second call gives nullopt.
    std::optional<std::string> TakeReply() override { return std::exchange(reply_, std::nullopt); }

private:
    std::optional<std::string> reply_;
};

// Hands transfers straight to the device. A bulk-IN transfer with nothing
// queued, or a bulk-OUT transfer the device refuses, times out at once.
class MemoryTransport final : public usbtmc::Transport {
public:
    // Keeps only a reference, so the device must outlive the transport.
    explicit MemoryTransport(TmcDevice &device) : device_(device) {}

    bool unplugged = false;
    int bulk_in_timeouts = 0;
    // Running total over the life of the transport, headers included. A test that wants the cost
    // of one step must take the difference.
    std::size_t bulk_in_bytes = 0;

    TransferResult Bulk(std::uint8_t endpoint, std::uint8_t *data, std::size_t size, unsigned,
                        std::size_t &transferred) override {
        // Set before any early return, so a failed transfer reports zero bytes.
        transferred = 0;
        if (unplugged) return TransferResult::Disconnected;
        // Bit 7 of an endpoint address gives the direction: set means IN, so 0x01 goes to Out and
        // 0x81 would carry on below.
        if ((endpoint & 0x80) == 0) return Out(endpoint, data, size, transferred);
        const std::optional<Bytes> packets = device_.BulkIn(size);
        // No value means nothing is queued. An empty Bytes is different: it is a zero-length
        // packet and returns Ok with zero bytes transferred.
        if (!packets) {
            ++bulk_in_timeouts;
            device_.HostGaveUp(endpoint);
            return TransferResult::Timeout;
        }
        // The copy has no bound of its own. It needs BulkIn(size) to return at most size bytes.
        std::copy(packets->begin(), packets->end(), data);
        transferred = packets->size();
        bulk_in_bytes += transferred;
        return TransferResult::Ok;
    }

    TransferResult ControlIn(std::uint8_t request_type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                             std::uint8_t *data, std::uint16_t size, unsigned, std::size_t &transferred) override {
        transferred = 0;
        if (unplugged) return TransferResult::Disconnected;
        const std::optional<Bytes> reply = device_.Control({request_type, request, value, index, size});
        // A control request the device gives no reply to ends as a stall, not a time-out.
        if (!reply) return TransferResult::Stall;
        // The reply may be shorter or longer than the host's buffer. The smaller length is copied
        // and reported.
        transferred = std::min<std::size_t>(size, reply->size());
        std::copy_n(reply->begin(), transferred, data);
        return TransferResult::Ok;
    }

    TransferResult ClearHalt(std::uint8_t endpoint) override {
        halts_cleared.push_back(endpoint);
        device_.ClearHalt(endpoint);
        return TransferResult::Ok;
    }

    std::vector<std::uint8_t> halts_cleared;

private:
    // A transfer is all or nothing: transferred becomes the full size when the device takes it,
    // and otherwise keeps the zero that Bulk stored.
    TransferResult Out(std::uint8_t endpoint, const std::uint8_t *data, std::size_t size, std::size_t &transferred) {
        switch (device_.BulkOut(data, size)) {
            case TmcDevice::OutResult::Taken:
                transferred = size;
                return TransferResult::Ok;
            case TmcDevice::OutResult::Nak:
                device_.HostGaveUp(endpoint);
                return TransferResult::Timeout;
            case TmcDevice::OutResult::Stall:
                break;
        }
        return TransferResult::Stall;
    }

    TmcDevice &device_;
};

// Status and bytes are kept together because a read that ends in an error can still have delivered
// data.
struct ReadResult {
    ViStatus status;
    std::string bytes;
};

constexpr std::uint16_t kPacket = 64;

class UsbtmcLink : public ::testing::Test {
protected:
    void SetUp() override {
        instrument.answers = {{"*IDN?\n", "VQ Instruments,VQ4220,SIM0001,1.0\n"}, {"Q?\n", "ANSWER\n"}};
        Connect({});
    }

    // A protocol fault noted by the device fails the test even when its own checks passed. This
    // looks at the device in place at the end, since Connect replaces it.
    void TearDown() override { EXPECT_THAT(device->faults(), IsEmpty()); }

    // Can be called again within a test to change the device's options. The scripted answers
    // survive, but the link is new, so its settings must be changed after this call.
    void Connect(TmcDevice::Options options) {
        options.packet_size = kPacket;
        // Torn down from the top: the transport refers to the device and the link is built on the
        // transport, so replacing the device first would leave them pointing at a destroyed
        // object.
        link.reset();
        transport.reset();
        device.emplace(instrument, options);
        transport.emplace(*device);
        link.emplace(*transport, usbtmc::Endpoints{options.interface_number, options.bulk_out, options.bulk_in,
                                                   options.packet_size});
    }

    ViStatus Write(std::string_view text) {
        ViUInt32 written = 0;
        const ViStatus status = link->Write(reinterpret_cast<const std::uint8_t *>(text.data()),
                                            static_cast<ViUInt32>(text.size()), written);
        if (status == VI_SUCCESS) {
            EXPECT_EQ(written, text.size());
        }
        return status;
    }

    // The buffer starts at count bytes and is cut to what arrived, whatever the status, so tests
    // can see partial data after a time-out.
    ReadResult Read(ViUInt32 count = 100) {
        std::string buffer(count, '\0');
        ViUInt32 received = 0;
        const ViStatus status = link->Read(reinterpret_cast<std::uint8_t *>(buffer.data()), count, received);
        buffer.resize(received);
        return {status, buffer};
    }

    ReadResult Query(std::string_view text, ViUInt32 count = 100) {
        // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The read
        // therefore runs even after a failed write.
        EXPECT_EQ(Write(text), VI_SUCCESS);
        return Read(count);
    }

    // The class requests the host sent, as "request(wValue)".
    std::vector<std::string> Requests() const {
        std::vector<std::string> texts;
        for (const ControlSetup &setup : device->control_requests()) {
            // Capability requests are left out, so the lists compared in the tests hold the abort
            // traffic whether or not a read asked for capabilities.
            if (setup.request != usbtmc::GET_CAPABILITIES) {
                texts.push_back(std::to_string(setup.request) + "(" + std::to_string(setup.value) + ")");
            }
        }
        return texts;
    }

    // Byte 1 of the header is the bTag. At least one bulk-OUT transfer must have been sent.
    std::uint8_t LastTag() const { return device->bulk_out_transfers().back()[1]; }

    // Members are destroyed in reverse order, so link, transport and device go before the
    // instrument the device was given.
    ScriptedInstrument instrument;
    std::optional<TmcDevice> device;
    std::optional<MemoryTransport> transport;
    std::optional<usbtmc::Link> link;
};

TEST_F(UsbtmcLink, WriteIsOneTransferOfHeaderPayloadAndZeroPadding) {
    ASSERT_EQ(Write("*IDN?\n"), VI_SUCCESS);
    ASSERT_EQ(device->bulk_out_transfers().size(), 1u);
    // Header: message type 1, bTag 1 and its complement 0xFE, a reserved byte, the size 6 in
    // little-endian order, then EOM and three reserved bytes. The two zeros round 18 bytes up to
    // 20; the size field does not count them.
    EXPECT_EQ(device->bulk_out_transfers()[0],
              Bytes({0x01, 0x01, 0xFE, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  //
                     '*',  'I',  'D',  'N',  '?',  '\n', 0x00, 0x00}));

    for (const std::size_t size : {1, 3, 4, 5, 63, 64, 32840}) {
        const std::string payload(size, 'x');
        ASSERT_EQ(Write(payload), VI_SUCCESS);
        const Bytes &transfer = device->bulk_out_transfers().back();
        // The payload is rounded up to a multiple of 4: 5 bytes give (5 + 3) / 4 * 4 = 8, so the
        // transfer is 20 bytes long.
        EXPECT_EQ(transfer.size(), 12 + (size + 3) / 4 * 4) << size;
        EXPECT_EQ(device->messages().back(), payload) << size;
    }
    EXPECT_EQ(device->bulk_out_transfers().size(), 8u) << "one transfer per write, the waveform block included";
}

TEST_F(UsbtmcLink, EomMarksTheLastByteOnlyWhenSendEndIsSet) {
    link->settings().send_end = false;
    ASSERT_EQ(Write("C1:BSWV "), VI_SUCCESS);
    EXPECT_EQ(device->bulk_out_transfers().back()[8], 0x00);
    // Without EOM the device holds the text back; the next write completes it, and both arrive as
    // one message.
    EXPECT_THAT(device->messages(), IsEmpty());
    link->settings().send_end = true;
    ASSERT_EQ(Write("FRQ,1\r"), VI_SUCCESS);
    EXPECT_EQ(device->bulk_out_transfers().back()[8], 0x01);
    EXPECT_THAT(device->messages(), ElementsAre("C1:BSWV FRQ,1\r"));
}

TEST_F(UsbtmcLink, BTagRunsFrom1To255AndSkips0) {
    for (int i = 0; i < 300; ++i) ASSERT_EQ(Write("X"), VI_SUCCESS);
    std::vector<int> tags;
    for (const Bytes &transfer : device->bulk_out_transfers()) tags.push_back(transfer[1]);
    // Index 254 gives tag 255 and index 255 gives 1 again, so 300 writes go past the wrap and end
    // at tag 45.
    for (std::size_t i = 0; i < tags.size(); ++i) ASSERT_EQ(tags[i], static_cast<int>(i % 255 + 1)) << i;
}

TEST_F(UsbtmcLink, ZeroLengthWriteSendsNothing) {
    EXPECT_EQ(Write(""), VI_SUCCESS);
    EXPECT_THAT(device->bulk_out_transfers(), IsEmpty());
}

TEST_F(UsbtmcLink, RequestAsksForTheBytesStillWanted) {
    ASSERT_EQ(Write("*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(Read(100).status, VI_SUCCESS);
    // Type 2 is the request for a reply. Its tag is 2 because the write used 1, and the size field
    // carries the read's count of 100.
    EXPECT_EQ(device->bulk_out_transfers().back(),
              Bytes({0x02, 0x02, 0xFD, 0x00, 100, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(UsbtmcLink, TermCharGoesIntoTheRequestOnlyWhenTheDeviceSupportsIt) {
    struct Case {
        bool capable;
        std::uint8_t attributes, termchar;
    };
    // Attribute bit 1 (0x02) turns the termination character on and byte 9 holds it. The reply
    // contains no '\r', so both reads end at EOM with VI_SUCCESS.
    for (const Case c : {Case{true, 0x02, '\r'}, Case{false, 0x00, 0x00}}) {
        TmcDevice::Options options;
        options.termchar_capable = c.capable;
        Connect(options);
        link->settings().termchar_enabled = true;
        link->settings().termchar = '\r';
        ASSERT_EQ(Write("Q?\n"), VI_SUCCESS);
        EXPECT_EQ(Read().status, VI_SUCCESS);
        const Bytes &request = device->bulk_out_transfers().back();
        EXPECT_EQ(request[8], c.attributes) << c.capable;
        EXPECT_EQ(request[9], c.termchar) << c.capable;
    }
}

// Opening a link costs the device no request: its capabilities are asked
// when a read first needs them, and once.
TEST_F(UsbtmcLink, CapabilitiesAreAskedOnceAndOnlyWhenAReadUsesTheTermChar) {
    const auto asked = [&] {
        const std::vector<ControlSetup> &requests = device->control_requests();
        return std::count_if(requests.begin(), requests.end(),
                             [](const ControlSetup &request) { return request.request == usbtmc::GET_CAPABILITIES; });
    };
    EXPECT_EQ(Query("Q?\n").bytes, "ANSWER\n");
    EXPECT_EQ(asked(), 0) << "a read that does not end at the termination character";
    link->settings().termchar_enabled = true;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Query("Q?\n").bytes, "ANSWER\n") << i;
    EXPECT_EQ(asked(), 1);
}

// Replies around the packet size: a transfer that fills whole packets ends
// with a zero-length packet, which must not be left for the next query.
TEST_F(UsbtmcLink, RepliesOfAnyLengthArriveWhole) {
    // With the 12-byte header, 52, 116 and 500 make 64, 128 and 512 bytes, which are whole
    // packets.
    for (const std::size_t size : {1, 51, 52, 53, 116, 500, 4096, 32768}) {
        const std::string reply = std::string(size - 1, 'r') + "\n";
        instrument.answers["BIG?\n"] = reply;
        // A count equal to the reply's size reaches the limit and EOM together, and END must win:
        // VI_SUCCESS, not VI_SUCCESS_MAX_CNT.
        for (const std::size_t count : {size, std::size_t{40000}}) {
            const ReadResult result = Query("BIG?\n", static_cast<ViUInt32>(count));
            EXPECT_EQ(result.status, VI_SUCCESS) << size << " read with count " << count;
            EXPECT_EQ(result.bytes, reply) << size << " read with count " << count;
            EXPECT_EQ(Query("Q?\n").bytes, "ANSWER\n") << "after a reply of " << size << ", count " << count;
        }
    }
    EXPECT_EQ(transport->bulk_in_timeouts, 0);
}

TEST_F(UsbtmcLink, ReplyInSeveralTransfersEndsAtTheLastOnesEom) {
    TmcDevice::Options options;
    // The 34-byte identification then comes as 10, 10, 10 and 4 bytes, with one request for each.
    options.max_transfer = 10;
    Connect(options);
    const ReadResult result = Query("*IDN?\n");
    EXPECT_EQ(result.status, VI_SUCCESS);
    EXPECT_EQ(result.bytes, "VQ Instruments,VQ4220,SIM0001,1.0\n");
    EXPECT_EQ(device->bulk_out_transfers().size(), 1u + 4u) << "the write and four requests of up to 10 bytes";
    EXPECT_EQ(transport->bulk_in_timeouts, 0) << "the read ends at EOM without waiting";
}

TEST_F(UsbtmcLink, ReplyLongerThanTheCountIsKeptForTheNextRead) {
    // Either the device keeps the last three bytes until asked again, or it sends all seven at
    // once and the link has to hold them for the next read.
    for (const bool device_sends_all : {false, true}) {
        TmcDevice::Options options;
        options.ignore_request_size = device_sends_all;
        Connect(options);
        const ReadResult first = Query("Q?\n", 4);
        EXPECT_EQ(first.status, VI_SUCCESS_MAX_CNT);
        EXPECT_EQ(first.bytes, "ANSW");
        const ReadResult rest = Read();
        EXPECT_EQ(rest.status, VI_SUCCESS) << device_sends_all;
        EXPECT_EQ(rest.bytes, "ER\n") << device_sends_all;
        EXPECT_EQ(Query("*IDN?\n").bytes, "VQ Instruments,VQ4220,SIM0001,1.0\n") << device_sends_all;
    }
}

TEST_F(UsbtmcLink, ReadEndsAtTheTermCharWhenEnabledAndEndGoesFirst) {
    instrument.answers["TWO?\n"] = "AB\nCD\n";
    // The character itself is not set here, so the test relies on the link's default being '\n'.
    link->settings().termchar_enabled = true;
    ASSERT_EQ(Write("TWO?\n"), VI_SUCCESS);
    const ReadResult first = Read();
    EXPECT_EQ(first.status, VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(first.bytes, "AB\n");
    const ReadResult second = Read();
    EXPECT_EQ(second.status, VI_SUCCESS) << "the last byte carries END too";
    EXPECT_EQ(second.bytes, "CD\n");
}

TEST_F(UsbtmcLink, SuppressedEndReadsOnUntilTheTimeOutAndCountsTheBytes) {
    link->settings().suppress_end = true;
    const ReadResult result = Query("Q?\n");
    EXPECT_EQ(result.status, VI_ERROR_TMO);
    EXPECT_EQ(result.bytes, "ANSWER\n");
    // The write took tag 1 and the answered request tag 2. The request that timed out had tag 3,
    // which is the value in "3(3)".
    EXPECT_EQ(Requests(), std::vector<std::string>({"3(3)", "4(0)"})) << "the second request is aborted";
}

TEST_F(UsbtmcLink, WrongBTagIsAnErrorNeverData) {
    device->MistagNextReply();
    const ReadResult wrong = Query("*IDN?\n");
    EXPECT_EQ(wrong.status, VI_ERROR_IO);
    EXPECT_EQ(wrong.bytes, "");
    EXPECT_EQ(Query("Q?\n").bytes, "ANSWER\n");
}

TEST_F(UsbtmcLink, TimeOutAbortsTheRequestAndTheNextQueryGetsItsOwnAnswer) {
    const ReadResult silent = Query("NOTHING?\n");
    EXPECT_EQ(silent.status, VI_ERROR_TMO);
    EXPECT_EQ(silent.bytes, "");
    // Taken before the next query, whose transfers would change the last tag.
    const std::uint8_t request_tag = LastTag();
    EXPECT_EQ(Requests(), std::vector<std::string>({"3(" + std::to_string(request_tag) + ")", "4(0)"}))
        << "INITIATE_ABORT_BULK_IN with the request's bTag, then CHECK_ABORT_BULK_IN_STATUS";
    const ReadResult next = Query("Q?\n");
    EXPECT_EQ(next.status, VI_SUCCESS);
    EXPECT_EQ(next.bytes, "ANSWER\n");
}

TEST_F(UsbtmcLink, LateReplyIsDrainedNeverReadAsTheNextAnswer) {
    // 201 bytes and the header span four 64-byte packets, so draining a single packet would leave
    // stale data behind.
    instrument.answers["LONG?\n"] = std::string(200, 'L') + "\n";
    device->AnswerLate();
    EXPECT_EQ(Query("LONG?\n").status, VI_ERROR_TMO);
    const ReadResult next = Query("Q?\n");
    EXPECT_EQ(next.status, VI_SUCCESS);
    EXPECT_EQ(next.bytes, "ANSWER\n");
}

// No time passes here, so only the bound of bytes can end the drain.
TEST_F(UsbtmcLink, ADeviceThatKeepsSendingAfterAnAbortIsDrainedABoundedAmount) {
    device->FloodAfterAbort();
    EXPECT_EQ(Query("NOTHING?\n").status, VI_ERROR_TMO);
    // The lower bound shows that the drain ran up to its limit; the upper one allows 4096 bytes of
    // overshoot.
    EXPECT_GE(transport->bulk_in_bytes, usbtmc::kMaxDrainBytes);
    EXPECT_LT(transport->bulk_in_bytes, usbtmc::kMaxDrainBytes + 4096);

    const std::size_t before = transport->bulk_in_bytes;
    EXPECT_EQ(Query("NOTHING?\n").status, VI_ERROR_IO) << "reported while it is still sending";
    EXPECT_LT(transport->bulk_in_bytes - before, usbtmc::kMaxDrainBytes + 4096);

    device->StopSending();
    // The same link recovers once the device falls silent, without a new connection.
    const ReadResult next = Query("Q?\n");
    EXPECT_EQ(next.status, VI_SUCCESS);
    EXPECT_EQ(next.bytes, "ANSWER\n");
}

TEST_F(UsbtmcLink, WriteTimeOutAbortsBulkOutAndClearsTheHalt) {
    device->RefuseBulkOut(1);
    EXPECT_EQ(Write("C1:OUTP ON\r"), VI_ERROR_TMO);
    // Request 1 starts the bulk-OUT abort with the refused transfer's bTag, and request 2 asks for
    // its status.
    EXPECT_EQ(Requests(), std::vector<std::string>({"1(1)", "2(0)"}));
    EXPECT_THAT(transport->halts_cleared, ElementsAre(0x01));
    EXPECT_EQ(Query("Q?\n").bytes, "ANSWER\n");
}

TEST_F(UsbtmcLink, LostDeviceGivesConnectionLostFromThenOn) {
    transport->unplugged = true;
    EXPECT_EQ(Write("*IDN?\n"), VI_ERROR_CONN_LOST);
    // The transport works again from here, so the errors below come from the link remembering the
    // loss. The device sees no transfer at all.
    transport->unplugged = false;
    EXPECT_TRUE(link->lost());
    EXPECT_EQ(Write("*IDN?\n"), VI_ERROR_CONN_LOST);
    EXPECT_EQ(Read().status, VI_ERROR_CONN_LOST);
    EXPECT_THAT(device->bulk_out_transfers(), IsEmpty());
}

}  // namespace
}  // namespace vq::test::usb
