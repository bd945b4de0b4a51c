#pragma once
// How the process's allocator holds memory: a decoding state's pages go back to the system
// when it is freed, so that the idle engine stays as small as after its first dictation, and
// a long transcript's passes reuse the heap instead of mapping their lists afresh.

#include <cstddef>

namespace orvane_core::memory {

// Blocks of at least this size are mapped alone. glibc's default raises its threshold to the
// largest block freed so far, after which states come from the heap and stay resident.
inline constexpr std::size_t kMappedBlock = std::size_t{1} << 20;
// Free memory at the heap's top is handed back on its own only beyond this; give_back hands
// back all of it after each dictation. glibc's default (twice a moving threshold) would unmap
// and fault in again the token lists of every pass over a long transcript.
inline constexpr std::size_t kKeptHeapTop = 4 * kMappedBlock;

// Fixes both thresholds; once per process, a no-op off glibc.
void map_large_blocks();

// Gives the allocator's free pages back to the system, in every arena (the worker that built
// a state has one of its own); after a state is freed.
void give_back();

}  // namespace orvane_core::memory
