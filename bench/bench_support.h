// Support for the benchmarks: the driver on the tests' scripted backend, made
// quiet (it accepts every write and answers the reads with fixed replies), so
// that a benchmark measures the driver's own work; and a count of heap
// allocations.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vq::bench {

// Puts the driver on the quiet scripted backend and connects it (as a
// VQ4220); pauses return at once.
void ConnectToScriptedVisa();

// What every later read delivers (cut to the read's count).
void SetScriptedReply(std::string reply);

// What the later reads deliver in turn, the first again after the last: the
// replies of the queries a call asks, in its order.
void SetScriptedReplies(std::vector<std::string> replies);

// Heap allocations made by this process so far (every operator new).
std::size_t HeapAllocations();

}  // namespace vq::bench
