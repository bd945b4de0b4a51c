#pragma once
// How the shell serves its own pages: the origin, the types it sends and the
// per-page security policy. Pure functions over strings.

#include <span>
#include <string>
#include <string_view>

namespace orvane_app_lib::shell {

inline constexpr std::string_view own_origin = "app://localhost";
// Written as an attribute of a page's single <style> element; the shell puts
// the page's style nonce in its place.
inline constexpr std::string_view style_nonce_placeholder = "data-shell-style-nonce";

// True when `uri` is on the application's own origin ("app://localhost/...").
bool is_own_url(std::string_view uri);
// The address of a page file: "app://localhost/" followed by `path` without its leading "/".
std::string page_url(std::string_view path);
// The Content-Type for a page file path, by extension; text/plain when unknown.
std::string_view mime_type(std::string_view path);
// `base` with the script hashes added to script-src and "'nonce-<nonce>'" to
// style-src (each directive added when `base` lacks it).
std::string page_policy(std::string_view base, std::span<const std::string> script_hashes,
                        std::string_view nonce);
// `html` with the placeholder inside every <style ...> start tag replaced by
// nonce="<nonce>". Placeholders elsewhere are left alone.
std::string insert_style_nonce(std::string_view html, std::string_view nonce);

}  // namespace orvane_app_lib::shell
