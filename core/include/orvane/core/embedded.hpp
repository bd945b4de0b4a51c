#pragma once
// Files compiled into a library by the orvane_embed CMake function.

#include <span>
#include <string_view>

namespace orvane_core::embedded {

struct File {
  std::string_view path;  // relative to the embedding's base folder, '/'-separated
  std::span<const unsigned char> bytes;

  std::string_view text() const { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }
};

// The file of `table` at `path`, or nullptr.
inline const File* find(std::span<const File> table, std::string_view path) {
  for (const File& f : table)
    if (f.path == path) return &f;
  return nullptr;
}

}  // namespace orvane_core::embedded
