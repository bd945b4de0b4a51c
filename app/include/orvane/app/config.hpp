#pragma once
// The application configuration the window shell is built from: identity, the
// one configured window, the content-security policy, the access list for the
// shell's own commands, the default icon and the compressed page files.
// Everything here is fixed at build time.

#include <orvane/app/version.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_app_lib::config {

inline constexpr std::string_view product_name = "Orvane";
inline constexpr std::string_view version_text = kVersion;
inline constexpr std::string_view identifier = "app.orvane.dictation";

// One string applied to every page. No <base> element may move where the
// page's relative addresses point, and no form may send anything anywhere.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; img-src 'self' data:; media-src 'self' data:; font-src 'self' data:; "
    "style-src 'self' 'unsafe-inline'; script-src 'self'; base-uri 'none'; form-action 'none'";

struct SemVer {
  unsigned major = 0, minor = 0, patch = 0;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses "MAJOR.MINOR.PATCH" (digits only, no leading zeros beyond a lone 0).
std::optional<SemVer> parse_semver(std::string_view text);

struct Identity {
  std::string_view product_name;
  std::string_view version;
  SemVer semver;
  std::string_view identifier;
};

// A window the shell makes at start. Sizes are logical points.
struct WindowConfig {
  std::string_view label;
  std::string_view page;  // a path of the page files, without the leading "/"
  std::string_view title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;  // no maximum
  bool centered = true;
  bool visible = false;  // when created
  bool focus = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true;
  bool file_drop = true;
  bool zoom_hotkeys = false;
};

// The settings window "main", the one window the shell makes at start; the
// menu makes it again from the same description.
WindowConfig main_window();

// Grants a group of the shell's built-in commands to windows by label.
struct AccessEntry {
  std::string_view group;
  std::vector<std::string_view> commands;
  std::vector<std::string_view> windows;
};

struct AccessList {
  std::vector<AccessEntry> allow;
  // True when some entry names `command` and `window`. Nothing else is allowed.
  bool allows(std::string_view window, std::string_view command) const;
};

struct Icon {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // row-major, 4 bytes per pixel, straight alpha
};

// One embedded page file: brotli-compressed bytes and the size they expand to.
struct PageFile {
  std::string_view path;  // with a leading "/"
  std::span<const unsigned char> compressed;
  std::size_t size = 0;
};

// The page table built from app/ui/ at build time.
std::span<const PageFile> ui_page_files();

// The entry at `path` (exact, leading "/"), or nullptr.
const PageFile* find_page(std::span<const PageFile> table, std::string_view path);
// The file's bytes, or nothing when the compressed data is damaged.
std::optional<std::string> decompress(const PageFile& file);

// The generated application context.
struct Context {
  Identity identity;
  std::vector<WindowConfig> windows;
  std::string_view csp;
  AccessList access;
  Icon icon;
  std::span<const PageFile> pages;
  // Policy-form hashes ("'sha256-...'") of the scripts the shell injects.
  std::vector<std::string> script_hashes;
  // Per page path, hashes of its inline scripts (none for ours).
  std::vector<std::pair<std::string, std::vector<std::string>>> inline_script_hashes;
};

// Builds the whole context. The same value every time.
Context generate_context();

// The product mark, 32x32 RGBA: a violet capsule with light bars on a near-black
// square with rounded, transparent corners.
Icon default_icon();

// "'sha256-<base64>'" of `text`, the form a policy takes.
std::string script_hash(std::string_view text);

}  // namespace orvane_app_lib::config
