// Lets a device of arbitrary behaviour answer the USBTMC link: every transfer
// result, bulk-IN transfer and control reply is cut from the input, with well
// formed headers often enough to reach deep into reply parsing. Beyond staying
// inside its buffers, a read must never report more bytes than it was asked
// for, fill its count when it says so, end at the termination character only
// when that is enabled, and a lost link must stay lost. Pauses are skipped:
// what a device that keeps saying "pending" costs is bounded by the input.
// Inputs are read up to kMostInput bytes, some dozens of operations and
// transfers: longer ones reached nothing more and made every run slower.
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/timing.h"
#include "visa/usbtmc.h"

namespace {

using namespace vq;
using usbtmc::TransferResult;

class Input {
public:
    Input(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ == size_; }
    std::uint8_t Byte() { return empty() ? 0 : data_[at_++]; }
    std::size_t Take(std::uint8_t *into, std::size_t wanted) {
        const std::size_t taken = std::min(wanted, size_ - at_);
        std::copy_n(data_ + at_, taken, into);
        at_ += taken;
        return taken;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

class FuzzedDevice final : public usbtmc::Transport {
public:
    explicit FuzzedDevice(Input &input) : input_(input) {}

    TransferResult Bulk(std::uint8_t endpoint, std::uint8_t *data, std::size_t size, unsigned,
                        std::size_t &transferred) override {
        transferred = 0;
        const TransferResult result = Result();
        if ((endpoint & 0x80) == 0) {
            if (size >= 2) last_tag_ = data[1];
            if (result == TransferResult::Ok) transferred = size;
            return result;
        }
        if (result != TransferResult::Ok) return result;
        const std::uint8_t shape = input_.Byte();
        const std::size_t length = std::min<std::size_t>(size, input_.Byte() | input_.Byte() << 8);
        transferred = input_.Take(data, length);
        if ((shape & 0x80) != 0 && transferred >= usbtmc::kHeaderSize) {
            // A header that answers the last request, the rest as given.
            data[0] = usbtmc::DEV_DEP_MSG_IN;
            data[1] = last_tag_;
            data[2] = static_cast<std::uint8_t>(~last_tag_);
            data[3] = 0;
            data[4] = static_cast<std::uint8_t>(std::min<std::size_t>(shape & 0x3F, transferred - usbtmc::kHeaderSize));
            data[5] = data[6] = data[7] = 0;
        }
        return TransferResult::Ok;
    }

    TransferResult ControlIn(std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t, std::uint8_t *data,
                             std::uint16_t size, unsigned, std::size_t &transferred) override {
        transferred = 0;
        const TransferResult result = Result();
        if (result == TransferResult::Ok) transferred = input_.Take(data, size);
        return result;
    }

    TransferResult ClearHalt(std::uint8_t) override { return TransferResult::Ok; }

private:
    // Mostly success; a device that has nothing more to say times out.
    TransferResult Result() {
        if (input_.empty()) return TransferResult::Timeout;
        const std::uint8_t choice = input_.Byte();
        if (choice == 0xFF) return TransferResult::Disconnected;
        switch (choice % 8) {
            case 5:
                return TransferResult::Timeout;
            case 6:
                return TransferResult::Stall;
            case 7:
                return TransferResult::Failed;
            default:
                return TransferResult::Ok;
        }
    }

    Input &input_;
    std::uint8_t last_tag_ = 0;
};

constexpr std::uint16_t kPacketSizes[] = {8, 64, 512};
constexpr std::size_t kMostInput = 512;

// The buffer of one read or write: `count` bytes of 'x', the bytes behind
// them poisoned, so that the sanitizer catches any access beyond the count
// without a new allocation for every operation.
constexpr std::size_t kMostCount = 1 + 255 * 64;

std::uint8_t *Buffer(std::size_t count) {
    static std::uint8_t buffer[kMostCount];
    ASAN_UNPOISON_MEMORY_REGION(buffer, sizeof buffer);
    std::memset(buffer, 'x', count);
    ASAN_POISON_MEMORY_REGION(buffer + count, sizeof buffer - count);
    return buffer;
}

bool Prepare() {
    vq::timing::SetDelayHandler([](double) {});
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static const bool prepared = Prepare();
    if (!prepared) return 0;
    Input input(data, std::min(size, kMostInput));
    FuzzedDevice device(input);
    const std::uint8_t setup = input.Byte();
    usbtmc::Link link(device, {0, 0x01, 0x82, kPacketSizes[setup % 3]});
    link.settings().termchar_enabled = (setup & 0x10) != 0;
    link.settings().suppress_end = (setup & 0x20) != 0;
    link.settings().send_end = (setup & 0x40) == 0;

    while (!input.empty()) {
        const std::uint8_t operation = input.Byte();
        const visa::ViUInt32 count = 1u + input.Byte() * ((operation & 0x02) != 0 ? 64u : 1u);
        std::uint8_t *buffer = Buffer(count);
        visa::ViUInt32 moved = 0;
        const bool was_lost = link.lost();
        const visa::ViStatus status =
            (operation & 0x01) != 0 ? link.Read(buffer, count, moved) : link.Write(buffer, count, moved);
        if (moved > count) std::abort();
        if (was_lost && status != visa::VI_ERROR_CONN_LOST) std::abort();
        if (status == visa::VI_SUCCESS_MAX_CNT && moved != count) std::abort();
        if (status == visa::VI_SUCCESS_TERM_CHAR &&
            (!link.settings().termchar_enabled || moved == 0 || buffer[moved - 1] != link.settings().termchar)) {
            std::abort();
        }
    }
    return 0;
}
