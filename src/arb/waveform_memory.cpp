// Arbitrary waveforms: selection by index, and the transfers of 16384-point
// waveforms into and out of the ten user stores.
#include <cstring>

#include "arb/transfer_block.h"
#include "core/commands.h"
#include "core/connection.h"
#include "platform/memory.h"

namespace vq {
namespace {

using namespace core;
using namespace arb;

constexpr int kFirstIndex = 2, kLastIndex = 59;
constexpr int kMemoryNumberOfStoreZero = 49;

constexpr Check StoreNumber(int numStore) { return Check::Int(numStore, VQ4210_STORE_FIRST, VQ4210_STORE_LAST); }

// The name stands between commas of the block header; a null name is refused
// with the other null arguments.
Check StoreName(const char *name) { return Check::Holds(name == nullptr || IsStorableName(name)); }

// The number the instrument gives a checked store number, 50 to 59.
constexpr int MemoryNumber(int numStore) { return numStore + kMemoryNumberOfStoreZero; }

}  // namespace

ViStatus Connection::ArbSelect(int channel, int numStore) {
    return SendChecked({Channel(channel), Check::Int(numStore, kFirstIndex, kLastIndex)}, commands::kArbIndex,
                       {ChannelNumber(channel), numStore});
}

ViStatus Connection::ArbStores(int numStore, const char *nameStore, double freq, double emf, double dc,
                               const int *tabTrace) {
    if (const ViStatus refused = CheckArguments(
            {StoreNumber(numStore), StoreName(nameStore), Finite(freq), Finite(emf), Finite(dc)});
        refused != 0) {
        return refused;
    }
    if (nameStore == nullptr || tabTrace == nullptr) return visa::VI_ERROR_INV_PARAMETER;
    const std::optional<std::size_t> bufferBytes = UploadBufferBytes(std::strlen(nameStore));
    if (!bufferBytes) return visa::VI_ERROR_INV_PARAMETER;
    const memory::Block buffer(*bufferBytes);
    if (!buffer.taken()) return visa::VI_ERROR_ALLOC;
    const int length = EncodeUploadBlock(buffer.bytes(), {MemoryNumber(numStore), nameStore, freq, emf, dc},
                                         ConstPoints(tabTrace, kPoints));
    if (length < 0) return visa::VI_ERROR_INV_PARAMETER;
    return WriteBlock(buffer.bytes().first(static_cast<std::size_t>(length)));
}

// The whole reply is read, whatever the length of its header; a reply without
// the whole block is a failure even when every exchange succeeded.
ViStatus Connection::ArbRecall(int numStore, int *tabTrace) {
    if (const ViStatus refused = CheckArguments({StoreNumber(numStore)}); refused != 0) return refused;
    if (tabTrace == nullptr) return visa::VI_ERROR_INV_PARAMETER;
    memory::Block reply(kReplyBytes);
    if (!reply.taken()) return visa::VI_ERROR_ALLOC;
    std::size_t length = 0;
    const ViStatus status = ReadBlock(Command(commands::kStoreQuery, {MemoryNumber(numStore)}), reply, length);
    if (!DecodeDownload(reply.bytes().first(length), Points(tabTrace, kPoints)) && status >= visa::VI_SUCCESS) {
        return visa::VI_ERROR_IO;
    }
    return status;
}

}  // namespace vq
