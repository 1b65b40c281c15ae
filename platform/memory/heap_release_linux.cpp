#include "platform/memory/heap_release.h"

#include <malloc.h>

namespace platform::memory {

void return_large_blocks_promptly() {
#if defined(__GLIBC__)
  // Setting either threshold also stops the library from moving it.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingFromBytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimHeapTopFromBytes));
#endif
}

bool release_free_heap() {
#if defined(__GLIBC__)
  return malloc_trim(0) != 0;
#else
  return false;
#endif
}

}  // namespace platform::memory
