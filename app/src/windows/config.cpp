// The generated application context.

#include <orvane/app/config.hpp>
#include <orvane/app/shell/builtins.hpp>
#include <orvane/app/shell/scripts.hpp>

#include <glib.h>

#include <algorithm>
#include <charconv>

namespace orvane_app_lib::config {

std::optional<SemVer> parse_semver(std::string_view text) {
  unsigned parts[3] = {0, 0, 0};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? text.find('.', at) : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(at, end - at);
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    // The digit checks above leave only a part too big for unsigned for from_chars to reject.
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parts[i]);
    if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
    at = end + 1;
  }
  return SemVer{parts[0], parts[1], parts[2]};
}

// Allowed only when one entry lists both the window and the command; the window in one entry and
// the command in another is not enough, and an empty list denies all.
bool AccessList::allows(std::string_view window, std::string_view command) const {
  for (const AccessEntry& e : allow) {
    if (std::find(e.windows.begin(), e.windows.end(), window) == e.windows.end()) continue;
    if (std::find(e.commands.begin(), e.commands.end(), command) != e.commands.end()) return true;
  }
  return false;
}

// Returns a quoted CSP hash source: 'sha256-' followed by the base64 of the 32-byte digest.
std::string script_hash(std::string_view text) {
  guint8 digest[32];
  gsize len = sizeof digest;
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.page = "index.html";
  w.title = product_name;
  w.width = 760;
  w.height = 600;
  w.min_width = 520;
  w.min_height = 420;
  w.centered = true;
  w.visible = false;  // the setup step shows it or destroys it
  w.file_drop = true;
  w.zoom_hotkeys = false;
  return w;
}

namespace {

// One entry per builtin group, named after the group and granted to the main window only.
AccessList access_list() {
  AccessList list;
  for (const shell::BuiltinGroup& g : shell::builtin_groups) {
    AccessEntry e{g.name, {}, {"main"}};
    // The core's events come from the core alone; a page only listens.
    for (std::string_view cmd : g.commands)
      if (cmd != "shell:event|emit") e.commands.push_back(cmd);
    list.allow.push_back(std::move(e));
  }
  return list;
}

}  // namespace

Context generate_context() {
  Context c;
  c.identity = {product_name, version_text, *parse_semver(version_text), identifier};
  c.windows.push_back(main_window());
  c.csp = content_security_policy;
  c.access = access_list();
  c.icon = default_icon();
  c.pages = ui_page_files();
  for (std::string_view s : shell::injected_scripts()) c.script_hashes.push_back(script_hash(s));
  // Every .html page is listed with its inline-script hash list left empty.
  for (const PageFile& f : c.pages)
    if (f.path.ends_with(".html")) c.inline_script_hashes.push_back({std::string(f.path), {}});
  return c;
}

}  // namespace orvane_app_lib::config
