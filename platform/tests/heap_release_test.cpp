// A large block freed goes back to the system, and so does the next one of
// the same size: the C library's own rule would raise its threshold to the
// first block's size and carve the second from the heap, where the space
// stays resident after it is freed.
#include "platform/memory/heap_release.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace platform::memory {
namespace {

// The bytes held in blocks mapped on their own.
std::size_t mapped_bytes() { return mallinfo2().hblkhd; }

void* touched_block(std::size_t bytes) {
  void* block = std::malloc(bytes);
  std::memset(block, 1, bytes);
  // The compiler may not drop the block: its address escapes.
  asm volatile("" : : "r"(block) : "memory");
  return block;
}

TEST(HeapRelease, EveryLargeBlockHasAMappingOfItsOwnReturnedWhenFreed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps its own thresholds";
#endif
  return_large_blocks_promptly();
  constexpr std::size_t kBlock = 1024 * 1024;
  for (int round = 0; round < 3; ++round) {
    const std::size_t before = mapped_bytes();
    void* block = touched_block(kBlock);
    EXPECT_GE(mapped_bytes(), before + kBlock) << "round " << round;
    std::free(block);
    EXPECT_EQ(mapped_bytes(), before) << "round " << round;
  }
  // Just under the threshold, a block comes from the heap.
  const std::size_t before = mapped_bytes();
  void* small = touched_block(kOwnMappingFromBytes / 2);
  EXPECT_EQ(mapped_bytes(), before);
  std::free(small);
}

}  // namespace
}  // namespace platform::memory
