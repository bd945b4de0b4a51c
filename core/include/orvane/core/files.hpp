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

// The error of write_whole on a symbolic link: it replaces regular files only.
inline constexpr std::string_view kSymlinkRefused = "is a symbolic link; only a regular file is replaced";

// Replaces the file's content with `bytes`: a temporary file "{path}.tmp-{pid}-{n}"
// in the same folder, flushed to disk, renamed over the target, then the folder
// flushed, so a reader sees the old file or the new one and never half of one.
// An existing file keeps its mode; a new one is 0600. A symbolic link at `path`
// is refused (kSymlinkRefused), never followed or replaced. The folder must exist.
std::expected<void, std::string> write_whole(const std::filesystem::path& path, std::string_view bytes);

enum class Temporaries {
  Stranded,  // left by writers of other processes, which a kill cut short
  All,       // also this process's (a save in flight then fails)
};
// Removes write_whole's temporaries of `path` from its folder; returns how many.
std::size_t remove_temporaries(const std::filesystem::path& path, Temporaries which);

// Appends `bytes` with one open, write and close (creating the file 0600).
std::expected<void, std::string> append(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orvane_core::files
