// Heap memory. The driver's only heap blocks are its transfer buffers, taken
// zero-filled and released within one call; a reply longer than its buffer
// grows the buffer. Every take goes through Block, so
// that tests can make a take fail as if the heap were exhausted.
#pragma once

#include <cstddef>
#include <span>

namespace vq::memory {

// Asked before each take with the bytes wanted; true makes the take fail.
using FailureHandler = bool (*)(std::size_t bytes);

// Installs the handler that Block asks before taking memory; null lets every
// take reach the heap. Returns the handler that was installed before.
FailureHandler SetFailureHandler(FailureHandler handler);

// A zero-filled heap block, released when the Block goes.
class Block {
public:
    // Takes `bytes` bytes; when the heap is exhausted the block is not taken.
    explicit Block(std::size_t bytes);
    ~Block();
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    // Makes the block `bytes` long, keeping its content and zero-filling what
    // it adds. False when the heap is exhausted; the block is then unchanged.
    bool Grow(std::size_t bytes);

    bool taken() const { return data_ != nullptr; }
    char *data() const { return data_; }
    std::span<char> bytes() const { return {data_, data_ != nullptr ? size_ : 0}; }

private:
    char *data_;
    std::size_t size_;
};

}  // namespace vq::memory
