// The app:// scheme: page files from the compressed table, with the page policy.
// The web side writes each answer; what it says is decided here.

#include "shell/impl.hpp"

#include <orvane/app/shell/pages.hpp>

#include <sys/random.h>

#include <string>

namespace orvane_app_lib::shell {

namespace {

// 16 random bytes, Base64: a fresh style nonce for one page.
std::string fresh_nonce() {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  gchar* b64 = g_base64_encode(bytes, sizeof bytes);
  std::string out(b64);
  g_free(b64);
  return out;
}

web::Answer respond(int status, std::string body, std::string_view type, const std::string* policy) {
  web::Answer a;
  a.status = status;
  a.body = std::move(body);
  a.type = std::string(type);
  // Headers given here replace the content type set from `type`, so it goes in again.
  std::string content_type(type);
  if (type.starts_with("text/") || type == "application/json") content_type += "; charset=utf-8";
  a.headers = {{"Content-Type", std::move(content_type)},
               {"X-Content-Type-Options", "nosniff"},
               {"Cache-Control", "no-store"}};
  if (policy) a.headers.emplace_back("Content-Security-Policy", *policy);
  return a;
}

}  // namespace

web::Answer App::Impl::answer(std::string_view uri, std::string_view raw_path) {
  if (uri.empty() || !shell::is_own_url(uri) || raw_path.empty())
    return respond(404, "", "text/plain", nullptr);
  gchar* decoded = g_uri_unescape_string(std::string(raw_path).c_str(), nullptr);
  std::string path = decoded ? decoded : "";
  g_free(decoded);
  if (path == "/") path = "/index.html";
  const config::PageFile* file = config::find_page(context.pages, path);
  std::optional<std::string> body = file ? config::decompress(*file) : std::nullopt;
  if (!body) return respond(404, "", "text/plain", nullptr);
  const std::string_view type = mime_type(path);
  if (type == "text/html") {
    const std::string nonce = fresh_nonce();
    const std::string csp = page_policy(context.csp, context.script_hashes, nonce);
    return respond(200, insert_style_nonce(*body, nonce), "text/html", &csp);
  }
  return respond(200, std::move(*body), type, nullptr);
}

}  // namespace orvane_app_lib::shell
