#include "platform/memory.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace vq::memory {
namespace {

// Set by tests before the calls it affects; read by every thread.
std::atomic<FailureHandler> installed_handler{nullptr};

// A block `Reuse` keeps may hold at most this many times the bytes asked.
constexpr std::size_t kMostKeptPerUsed = 4;

char *Take(std::size_t bytes) {
    if (const FailureHandler handler = installed_handler.load(); handler != nullptr && handler(bytes)) return nullptr;
    return new (std::nothrow) char[bytes];
}

}  // namespace

FailureHandler SetFailureHandler(FailureHandler handler) { return installed_handler.exchange(handler); }

Block::Block(std::size_t bytes) : data_(Take(bytes)), size_(bytes), capacity_(bytes) {}

Block::~Block() { delete[] data_; }

bool Block::Grow(std::size_t bytes) {
    if (data_ != nullptr && bytes <= capacity_) {
        size_ = std::max(size_, bytes);
        return true;
    }
    char *grown = Take(bytes);
    if (grown == nullptr) return false;
    if (data_ != nullptr) std::copy_n(data_, size_, grown);
    delete[] data_;
    data_ = grown;
    size_ = capacity_ = bytes;
    return true;
}

bool Block::Reuse(std::size_t bytes) {
    if (data_ != nullptr && bytes <= capacity_ && capacity_ / kMostKeptPerUsed <= bytes) {
        size_ = bytes;
        return true;
    }
    Release();
    return Grow(bytes);
}

void Block::Release() {
    delete[] data_;
    data_ = nullptr;
    size_ = capacity_ = 0;
}

}  // namespace vq::memory
