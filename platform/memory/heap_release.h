#pragma once
// How the process's heap hands memory back to the system. By default the C
// library raises its threshold for giving a block a mapping of its own to
// the largest such block yet freed, so after one burst of big transient
// buffers (a UI-link frame of a megabyte, its parsed and widened copies)
// every later one is carved from the heap, and the free space they leave
// there stays resident long after the burst. With fixed thresholds each
// large block keeps a mapping of its own, returned the moment it is freed,
// and the heap gives back its free top once that passes a quarter megabyte.
#include <cstddef>

namespace platform::memory {

inline constexpr std::size_t kOwnMappingFromBytes = 128 * 1024;
inline constexpr std::size_t kTrimHeapTopFromBytes = 256 * 1024;

// Fixes both thresholds for the whole process. Call at the start of main,
// before other threads allocate; calling it again is harmless. Where the C
// library has no such settings it does nothing.
void return_large_blocks_promptly();

}  // namespace platform::memory
