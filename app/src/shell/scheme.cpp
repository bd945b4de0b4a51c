// The app:// scheme: page files from the compressed table, with the page policy.

#include "shell/impl.hpp"

#include <orvane/app/shell/pages.hpp>

#include <libsoup/soup.h>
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

void finish(WebKitURISchemeRequest* request, guint status, std::string body, std::string_view type,
            const std::string* policy) {
  const gsize size = body.size();
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers given here replace the content type set above, so it goes in again.
  std::string content_type(type);
  if (type.starts_with("text/") || type == "application/json") content_type += "; charset=utf-8";
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (policy) soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* m = static_cast<App::Impl*>(data);
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  const gchar* raw_path = webkit_uri_scheme_request_get_path(request);
  if (!uri || !is_own_url(uri) || !raw_path) {
    finish(request, 404, "", "text/plain", nullptr);
    return;
  }
  gchar* decoded = g_uri_unescape_string(raw_path, nullptr);
  std::string path = decoded ? decoded : "";
  g_free(decoded);
  if (path == "/") path = "/index.html";
  const config::PageFile* file = config::find_page(m->context.pages, path);
  std::optional<std::string> body = file ? config::decompress(*file) : std::nullopt;
  if (!body) {
    finish(request, 404, "", "text/plain", nullptr);
    return;
  }
  const std::string_view type = mime_type(path);
  if (type == "text/html") {
    const std::string nonce = fresh_nonce();
    const std::string policy = page_policy(m->context.csp, m->context.script_hashes, nonce);
    finish(request, 200, insert_style_nonce(*body, nonce), "text/html", &policy);
    return;
  }
  finish(request, 200, std::move(*body), type, nullptr);
}

}  // namespace

void App::Impl::register_scheme() {
  webkit_web_context_register_uri_scheme(web, "app", on_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace orvane_app_lib::shell
