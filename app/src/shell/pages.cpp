// Serving rules for the shell's own pages.

#include <orvane/app/shell/pages.hpp>

#include <cctype>
#include <vector>

namespace orvane_app_lib::shell {

bool is_own_url(std::string_view uri) {
  const std::string_view prefix = "app://localhost/";
  return uri.starts_with(prefix);
}

// Leading slashes are dropped first, so "//a.js" and "a.js" both become own_origin followed by
// "/a.js".
std::string page_url(std::string_view path) {
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(own_origin) + "/" + std::string(path);
}

std::string_view mime_type(std::string_view path) {
  struct Row {
    std::string_view ext, type;
  };
  static constexpr Row rows[] = {
      {".html", "text/html"},    {".js", "text/javascript"}, {".json", "application/json"},
      {".css", "text/css"},      {".woff2", "font/woff2"},   {".txt", "text/plain"},
      {".svg", "image/svg+xml"}, {".png", "image/png"},      {".wav", "audio/wav"},
  };
  // Only the last segment's ending counts: "dir.js/notes" gives text/plain, and a bare ".css" name
  // is no longer than its extension, so it also falls to text/plain.
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const Row& r : rows)
    if (name.size() > r.ext.size() && name.ends_with(r.ext)) return r.type;
  return "text/plain";
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The name ends at the first space or tab: "script-src 'self'" gives "script-src".
std::string_view directive_name(std::string_view d) {
  const std::size_t sp = d.find_first_of(" \t");
  return sp == std::string_view::npos ? d : d.substr(0, sp);
}

}  // namespace

std::string page_policy(std::string_view base, std::span<const std::string> script_hashes,
                        std::string_view nonce) {
  std::vector<std::string> directives;
  // Splits on ';', trims each piece and drops empty ones, so "a;; b " gives "a" and "b".
  while (!base.empty()) {
    const std::size_t cut = base.find(';');
    const std::string_view d = trim(base.substr(0, cut));
    if (!d.empty()) directives.emplace_back(d);
    if (cut == std::string_view::npos) break;
    base.remove_prefix(cut + 1);
  }
  std::string scripts;
  for (const std::string& h : script_hashes) scripts += " " + h;
  const std::string styles = " 'nonce-" + std::string(nonce) + "'";
  bool saw_script = false, saw_style = false;
  // Every directive with a matching name is extended, duplicates included. Example: base
  // "default-src 'self'; script-src 'self'", one hash "'sha256-x'" and nonce "n" give "default-src
  // 'self'; script-src 'self' 'sha256-x'; style-src 'self' 'nonce-n'".
  for (std::string& d : directives) {
    const std::string_view name = directive_name(d);
    if (name == "script-src") {
      d += scripts;
      saw_script = true;
    } else if (name == "style-src") {
      d += styles;
      saw_style = true;
    }
  }
  // A missing script-src is added only when there are hashes, but a missing style-src is always
  // added, since there is always a nonce.
  if (!saw_script && !scripts.empty()) directives.push_back("script-src 'self'" + scripts);
  if (!saw_style) directives.push_back("style-src 'self'" + styles);
  std::string out;
  for (const std::string& d : directives) {
    if (!out.empty()) out += "; ";
    out += d;
  }
  return out;
}

// Only the placeholder inside opening style tags is replaced; placeholders anywhere else and all
// other text are copied unchanged.
std::string insert_style_nonce(std::string_view html, std::string_view nonce) {
  const std::string replacement = "nonce=\"" + std::string(nonce) + "\"";
  std::string out;
  std::size_t at = 0;
  while (true) {
    std::size_t open = std::string_view::npos;
    for (std::size_t i = html.find('<', at); i != std::string_view::npos; i = html.find('<', i + 1)) {
      // "<style" followed by white space, ">" or "/"; any letter case.
      const std::string_view rest = html.substr(i + 1);
      // Fewer than six characters after '<' cannot hold "style" plus its delimiter, and any later
      // '<' has even fewer after it, so the search ends.
      if (rest.size() < 6) break;
      bool match = true;
      for (std::size_t k = 0; k < 5; ++k)
        if (std::tolower(static_cast<unsigned char>(rest[k])) != "style"[k]) match = false;
      const char next = rest[5];
      if (match &&
          (next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '>' || next == '/')) {
        open = i;
        break;
      }
    }
    if (open == std::string_view::npos) break;
    const std::size_t close = html.find('>', open);
    // An unclosed tag runs to the end of the text and is still rewritten.
    const std::size_t end = close == std::string_view::npos ? html.size() : close + 1;
    std::string_view tag = html.substr(open, end - open);
    out.append(html.substr(at, open - at));
    std::string t(tag);
    // The next search starts after the inserted text, so a replacement that itself contains the
    // placeholder is never scanned again.
    for (std::size_t p = t.find(style_nonce_placeholder); p != std::string::npos;
         p = t.find(style_nonce_placeholder, p + replacement.size())) {
      t.replace(p, style_nonce_placeholder.size(), replacement);
    }
    out += t;
    at = end;
  }
  out.append(html.substr(at));
  return out;
}

}  // namespace orvane_app_lib::shell
