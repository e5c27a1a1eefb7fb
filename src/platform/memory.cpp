#include "platform/memory.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace vq::memory {
namespace {

// Set by tests before the calls it affects; read by every thread.
std::atomic<FailureHandler> installed_handler{nullptr};

char *Take(std::size_t bytes) {
    if (const FailureHandler handler = installed_handler.load(); handler != nullptr && handler(bytes)) return nullptr;
    return new (std::nothrow) char[bytes]();
}

}  // namespace

FailureHandler SetFailureHandler(FailureHandler handler) { return installed_handler.exchange(handler); }

Block::Block(std::size_t bytes) : data_(Take(bytes)), size_(bytes) {}

Block::~Block() { delete[] data_; }

bool Block::Grow(std::size_t bytes) {
    if (bytes <= size_ && data_ != nullptr) return true;
    char *grown = Take(bytes);
    if (grown == nullptr) return false;
    if (data_ != nullptr) std::copy_n(data_, size_, grown);
    delete[] data_;
    data_ = grown;
    size_ = bytes;
    return true;
}

}  // namespace vq::memory
