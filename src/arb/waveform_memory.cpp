// Arbitrary waveforms: selection by index, and the transfers of 16384-point
// waveforms into and out of the ten user stores.
#include <algorithm>
#include <cstring>

#include "arb/transfer_block.h"
#include "core/driver.h"
#include "platform/memory.h"

namespace vq::arb {
namespace {

using namespace core;
using visa::ViUInt32;

constexpr int kFirstIndex = 2, kLastIndex = 59;
constexpr int kMemoryNumberOfStoreZero = 49;

constexpr Check StoreNumber(int numStore) { return Check::Int(numStore, VQ4210_STORE_FIRST, VQ4210_STORE_LAST); }

// The name stands between commas of the block header; a null name is refused
// with the other null arguments.
Check StoreName(const char *name) { return Check::Holds(name == nullptr || IsStorableName(name)); }

// The number the instrument gives a checked store number, 50 to 59.
constexpr int MemoryNumber(int numStore) { return numStore + kMemoryNumberOfStoreZero; }

ViStatus WriteBlock(const UploadHeader &header, const int *tabTrace) {
    if (header.name == nullptr || tabTrace == nullptr) return visa::VI_ERROR_INV_PARAMETER;
    const std::optional<std::size_t> bufferBytes = UploadBufferBytes(std::strlen(header.name));
    if (!bufferBytes) return visa::VI_ERROR_INV_PARAMETER;
    const memory::Block buffer(*bufferBytes);
    if (!buffer.taken()) return visa::VI_ERROR_ALLOC;
    const int length = EncodeUploadBlock(buffer.bytes(), header, ConstPoints(tabTrace, kPoints));
    if (length < 0) return visa::VI_ERROR_INV_PARAMETER;
    return visa::viWrite(instrSession, reinterpret_cast<const unsigned char *>(buffer.data()),
                         static_cast<ViUInt32>(length), nullptr);
}

// Sends the query and reads the whole reply, its first read of kReplyBytes and
// the rest of a longer one, whatever the length of its header. Returns the
// first error of the exchange, else the status of the first read.
ViStatus ReadBlock(int memoryNumber, int *tabTrace) {
    if (tabTrace == nullptr) return visa::VI_ERROR_INV_PARAMETER;
    memory::Block reply(kReplyBytes);
    if (!reply.taken()) return visa::VI_ERROR_ALLOC;
    Command query;
    query.Format("WVDT M%i?\r", {memoryNumber});
    const ViStatus written = query.Send();  // the read follows whatever the write reports
    ViUInt32 received = 0;
    const ViStatus read =
        visa::viRead(instrSession, reinterpret_cast<unsigned char *>(reply.data()), kReplyBytes, &received);
    std::size_t length = std::min<std::size_t>(received, kReplyBytes);
    ViStatus status = FirstError(written, FirstError(ReadRestOfReply(read, &reply, length), read));
    // A reply without the whole block is a failure even when the reads succeeded.
    if (!DecodeDownload(reply.bytes().first(length), Points(tabTrace, kPoints)) && status >= visa::VI_SUCCESS) {
        status = visa::VI_ERROR_IO;
    }
    return status;
}

}  // namespace
}  // namespace vq::arb

using namespace vq::arb;
using namespace vq::core;

int VQ4210_CALL vq4210_ArbSelect(int channel, int numStore) {
    return SendChecked({Channel(channel), Check::Int(numStore, kFirstIndex, kLastIndex)}, "C%i:ARWV INDEX,%i\r",
                       {ChannelNumber(channel), numStore});
}

int VQ4210_CALL vq4210_ArbStores(int numStore, char *nameStore, double freq, double emf, double dc, int *tabTrace) {
    if (!CheckArguments({StoreNumber(numStore), StoreName(nameStore)})) return lastStatus;
    lastStatus = WriteBlock({MemoryNumber(numStore), nameStore, freq, emf, dc}, tabTrace);
    return lastStatus;
}

int VQ4210_CALL vq4210_ArbRecall(int numStore, int *tabTrace) {
    if (!CheckArguments({StoreNumber(numStore)})) return lastStatus;
    lastStatus = ReadBlock(MemoryNumber(numStore), tabTrace);
    return lastStatus;
}
