// The count of heap allocations: every operator new of the process goes
// through the replacement here.
#include <atomic>
#include <cstdlib>
#include <new>

#include "bench_support.h"

namespace vq::bench {
namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

std::size_t HeapAllocations() { return allocations.load(std::memory_order_relaxed); }

}  // namespace vq::bench

void *operator new(std::size_t size) {
    vq::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
