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

// Hands the free memory inside every arena of the heap (each thread's as
// well as the main one) back to the system; the blocks in use stay where
// they are. A burst of small allocations spread over several threads'
// arenas otherwise stays resident after it is freed, however the
// thresholds are set. Costs a walk of the free lists: call it when the
// process has gone quiet, not per allocation. Returns whether any memory
// went back; where the C library has no such call it does nothing.
bool release_free_heap();

}  // namespace platform::memory
