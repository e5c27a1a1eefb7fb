// Heap memory. The driver's only heap blocks are its transfer buffers: a
// connection keeps one for its uploads and recalls, and a reply longer than
// the buffer grows it. Every take goes through Block, so that tests can make
// a take fail as if the heap were exhausted.
#pragma once

#include <cstddef>
#include <span>

namespace vq::memory {

// Asked before each take with the bytes wanted; true makes the take fail.
using FailureHandler = bool (*)(std::size_t bytes);

// Installs the handler that Block asks before taking memory; null lets every
// take reach the heap. Returns the handler that was installed before.
FailureHandler SetFailureHandler(FailureHandler handler);

// A heap block, released when the Block goes. Its bytes are not set when
// taken: whoever uses it writes what it then reads.
class Block {
public:
    // No bytes taken yet.
    Block() = default;
    // Takes `bytes` bytes; when the heap is exhausted the block is not taken.
    explicit Block(std::size_t bytes);
    ~Block();
    Block(const Block &) = delete;
    Block &operator=(const Block &) = delete;

    // Makes the block `bytes` long, keeping its content. False when the heap
    // is exhausted; the block is then unchanged.
    bool Grow(std::size_t bytes);

    // Makes the block `bytes` long for new content, taking memory only when
    // what it holds is too small, or far larger than needed (so that one long
    // reply does not keep its memory). False when the heap is exhausted; the
    // block is then not taken.
    bool Reuse(std::size_t bytes);

    // Gives its memory back.
    void Release();

    bool taken() const { return data_ != nullptr; }
    char *data() const { return data_; }
    std::span<char> bytes() const { return {data_, data_ != nullptr ? size_ : 0}; }

private:
    char *data_ = nullptr;
    std::size_t size_ = 0;      // the bytes in use
    std::size_t capacity_ = 0;  // the bytes taken
};

}  // namespace vq::memory
