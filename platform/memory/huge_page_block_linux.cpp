#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/memory/huge_page_block.h"

namespace platform::memory {

namespace {
// The x86-64 and AArch64 (4 KB granule) transparent huge page.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}  // namespace

HugePageBlock::HugePageBlock(std::size_t bytes) : bytes_((bytes + kHugePage - 1) / kHugePage * kHugePage) {
  if (bytes_ == 0) bytes_ = kHugePage;
  data_ = std::aligned_alloc(kHugePage, bytes_);
  if (data_ == nullptr) throw std::bad_alloc();
  // Before the first touch, so that the pages are huge from the start.
  ::madvise(data_, bytes_, MADV_HUGEPAGE);
  std::memset(data_, 0, bytes_);
}

HugePageBlock::~HugePageBlock() { std::free(data_); }

}  // namespace platform::memory
