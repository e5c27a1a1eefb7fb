#include "platform/memory.h"

#include <new>

namespace vq::memory {
namespace {

FailureHandler installed_handler = nullptr;

char *Take(std::size_t bytes) {
    if (installed_handler != nullptr && installed_handler(bytes)) return nullptr;
    return new (std::nothrow) char[bytes]();
}

}  // namespace

FailureHandler SetFailureHandler(FailureHandler handler) {
    const FailureHandler previous = installed_handler;
    installed_handler = handler;
    return previous;
}

Block::Block(std::size_t bytes) : data_(Take(bytes)), size_(bytes) {}

Block::~Block() { delete[] data_; }

}  // namespace vq::memory
