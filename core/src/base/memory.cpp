/*
 * Tunes the glibc allocator once per process so large blocks get their own mappings and a large
 * free heap top is trimmed, and hands freed heap memory back; elsewhere both calls do nothing.
 */
#include <orvane/core/memory.hpp>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <mutex>

namespace orvane_core::memory {

void map_large_blocks() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMappedBlock));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptHeapTop));
  });
#endif
}

void give_back() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace orvane_core::memory
