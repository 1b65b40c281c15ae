#pragma once
// A block of memory for data that is read whole and often from a cold
// cache: aligned to a huge page and advised to the system as huge pages, so
// that reading it takes one page walk per 2 MB instead of one per 4 KB.
// The advice is only advice: where the system has no huge pages to give,
// the block has ordinary ones.
#include <cstddef>

namespace platform::memory {

class HugePageBlock {
 public:
  // At least `bytes` bytes (rounded up to whole huge pages), zeroed; throws
  // std::bad_alloc.
  explicit HugePageBlock(std::size_t bytes);
  ~HugePageBlock();
  HugePageBlock(const HugePageBlock&) = delete;
  HugePageBlock& operator=(const HugePageBlock&) = delete;

  void* data() const { return data_; }
  std::size_t size() const { return bytes_; }

 private:
  void* data_ = nullptr;
  std::size_t bytes_ = 0;
};

}  // namespace platform::memory
