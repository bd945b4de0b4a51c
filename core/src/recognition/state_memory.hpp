#pragma once
// Where a decoding state's memory goes when it is freed: back to the system, so that the idle
// engine stays as small as after its first dictation.

#include <cstddef>

namespace orvane_core::stt::memory {

// Blocks of at least this size are mapped alone. glibc's default raises its threshold to the
// largest block freed so far, after which states come from the heap and stay resident.
inline constexpr std::size_t kMappedBlock = std::size_t{1} << 20;

// Fixes the threshold at kMappedBlock; once per process, a no-op off glibc.
void map_large_blocks();

// Gives the allocator's free pages back to the system, in every arena (the worker that built
// a state has one of its own); after a state is freed.
void give_back();

}  // namespace orvane_core::stt::memory
