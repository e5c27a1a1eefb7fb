// Arbitrary waveforms: selection by index, and the transfers of 16384-point
// waveforms into and out of the ten user stores.
#include <algorithm>
#include <cstring>

#include "arb/arb.h"
#include "arb/store_header.h"
#include "arb/transfer_block.h"
#include "core/commands.h"
#include "core/operation.h"
#include "platform/memory.h"

namespace vq::arb {
namespace {

using namespace core;

constexpr int kFirstIndex = VQ42XX_WAVEFORM_INDEX_MIN, kLastIndex = VQ42XX_WAVEFORM_INDEX_MAX;
// Added to a store number to give the number used both in the store commands and as the waveform
// index.
constexpr int kMemoryNumberOfStoreZero = VQ42XX_STORE_INDEX_BASE;

constexpr Check StoreNumber(int store) { return Check::Int(store, VQ4210_STORE_FIRST, VQ4210_STORE_LAST); }

// The name stands between commas of the block header; a null name is refused
// with the other null arguments.
Check StoreName(const char *name) { return Check::Holds(name == nullptr || IsStorableName(name)); }

// The number the instrument gives a checked store number, 50 to 59.
constexpr int MemoryNumber(int store) { return store + kMemoryNumberOfStoreZero; }

// Reads the reply to store `store`'s query, whole, into the connection's
// transfer buffer: the status of the exchange and the bytes that came.
struct StoreReply {
    ViStatus status;
    std::span<const char> received;
};
// The bytes returned are a view into the connection's transfer buffer, so they must be decoded
// before that buffer is used again. When the buffer cannot be had, the view is empty; both
// decoders refuse it and the callers pass the allocation status on.
StoreReply ReadStoreReply(Connection &connection, int store) {
    memory::Block &reply = connection.transfer_buffer();
    if (!reply.Reuse(kReplyBytes)) return {visa::VI_ERROR_ALLOC, {}};
    // Starts at zero so that an exchange which sets no length yields an empty view.
    std::size_t length = 0;
    const ViStatus status = connection.ReadBlock(Command(commands::kStoreQuery, {MemoryNumber(store)}), reply, length);
    return {status, reply.bytes().first(length)};
}

}  // namespace

using namespace core;

ViStatus ArbSelect(Connection &connection, int channel, int index) {
    return SendChecked(connection, {Channel(channel), Check::Int(index, kFirstIndex, kLastIndex)}, commands::kArbIndex,
                       {ChannelNumber(channel), index});
}

// Channel 0 goes out as "C1:" in both commands. The result is that of the second write, so a
// warning from the first is not reported.
ViStatus Play(Connection &connection, int channel, int store) {
    if (const ViStatus refused = CheckArguments({Channel(channel), StoreNumber(store)}); refused != 0) return refused;
    const int number = ChannelNumber(channel);
    const ViStatus selected = connection.Write(Command(commands::kArbIndex, {number, MemoryNumber(store)}));
    // Only negative statuses are errors; a positive one is a completion or warning code and the
    // wave type is still switched.
    if (selected < visa::VI_SUCCESS) return selected;
    return connection.Write(Command(commands::kWaveType, {number, Keyword(kWaveTypeKeywords, VQ4210_WAVE_ARB)}));
}

// Decodes whatever bytes came, even after a failed exchange: if they hold the header and the whole
// block, the outputs are filled and the failing status is still returned.
ViStatus Recall(Connection &connection, int store, int *samples, vq42xx_store_info *info) {
    if (const ViStatus refused = CheckArguments({StoreNumber(store)}); refused != 0) return refused;
    if (samples == nullptr || info == nullptr) return visa::VI_ERROR_INV_PARAMETER;
    const auto [status, received] = ReadStoreReply(connection, store);
    StoreHeader header;
    // The order keeps both outputs untouched on failure: the header goes to a local, the samples
    // are decoded only if it was read, and `info` is filled after both have succeeded.
    if (!ReadStoreHeader(received, header) || !DecodeDownload(received, Points(samples, kPoints))) {
        // An error from the exchange takes precedence over the general I/O error, as it tells more
        // about the cause.
        return status >= visa::VI_SUCCESS ? visa::VI_ERROR_IO : status;
    }
    // One byte is kept back for the closing zero, as the name is a view without one.
    const std::size_t kept = std::min(header.name.size(), sizeof info->name - 1);
    std::memcpy(info->name, header.name.data(), kept);
    info->name[kept] = '\0';
    info->frequency = header.frequency;
    info->amplitude = header.amplitude;
    info->offset = header.offset;
    return status;
}

ViStatus ArbStores(Connection &connection, int store, const char *name, double frequency, double amplitude,
                   double offset, const int *samples) {
    if (const ViStatus refused = CheckArguments({StoreNumber(store), StoreName(name), Finite(connection, frequency),
                                                 Finite(connection, amplitude), Finite(connection, offset)});
        refused != 0) {
        return refused;
    }
    // StoreName lets a null name pass, so this test must stand before strlen.
    if (name == nullptr || samples == nullptr) return visa::VI_ERROR_INV_PARAMETER;
    // Sized for the longest header this name could give; the encoded block is usually shorter,
    // which is why the write below takes `length` and not the buffer's size.
    const std::optional<std::size_t> bufferBytes = UploadBufferBytes(std::strlen(name));
    if (!bufferBytes) return visa::VI_ERROR_INV_PARAMETER;
    memory::Block &buffer = connection.transfer_buffer();
    if (!buffer.Reuse(*bufferBytes)) return visa::VI_ERROR_ALLOC;
    const int length = EncodeUploadBlock(buffer.bytes(), {MemoryNumber(store), name, frequency, amplitude, offset},
                                         ConstPoints(samples, kPoints));
    // Nothing has been sent at this point, so a block that does not compose leaves the store as it
    // was.
    if (length < 0) return visa::VI_ERROR_INV_PARAMETER;
    return connection.WriteBlock(buffer.bytes().first(static_cast<std::size_t>(length)));
}

// The whole reply is read, whatever the length of its header.
ViStatus ArbRecall(Connection &connection, int store, int *samples) {
    if (const ViStatus refused = CheckArguments({StoreNumber(store)}); refused != 0) return refused;
    if (samples == nullptr) return visa::VI_ERROR_INV_PARAMETER;
    const auto [status, received] = ReadStoreReply(connection, store);
    // The decoding stands first in the condition so that it runs whatever the status. A whole
    // block that came with an error status therefore still fills `samples`, and the error is
    // returned.
    if (!DecodeDownload(received, Points(samples, kPoints)) && status >= visa::VI_SUCCESS) {
        return visa::VI_ERROR_IO;
    }
    return status;
}

}  // namespace vq::arb
