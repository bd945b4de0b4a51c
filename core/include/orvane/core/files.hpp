#pragma once
// Whole-file reads and the one way every state file is written.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane_core::files {

// The I/O error text for an errno value ("No such file or directory").
std::string error_text(int err);

// The whole file as bytes, or the I/O error's text.
std::expected<std::string, std::string> read_bytes(const std::filesystem::path& path);
// The whole file as UTF-8 text; invalid UTF-8 fails with "stream did not contain valid UTF-8".
std::expected<std::string, std::string> read_text(const std::filesystem::path& path);

// Replaces the file's content with `bytes`: a temporary file in the same
// folder, flushed to disk, then renamed over the target, so a reader sees the
// old file or the new one and never half of one. The folder must exist.
std::expected<void, std::string> write_whole(const std::filesystem::path& path, std::string_view bytes);

// Appends `bytes` with one open, write and close (creating the file).
std::expected<void, std::string> append(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orvane_core::files
