#pragma once
// What the harnesses share: the input as text, and a private folder for readers that only
// take files.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <orvane/core/files.hpp>

namespace orvane_fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// One folder per process, made on first use and reused for every input.
inline const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-fuzz-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return std::filesystem::path(tmpl);
  }();
  return dir;
}

// Writes the input as `name` in the scratch folder; its path.
inline std::filesystem::path as_file(std::string_view name, const std::uint8_t* data, std::size_t size) {
  const auto path = scratch() / name;
  if (!orvane_core::files::write_whole(path, text(data, size))) std::abort();
  return path;
}

}  // namespace orvane_fuzz
