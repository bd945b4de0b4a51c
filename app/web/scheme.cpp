// The shell's scheme: every request answered by the host, written with its headers.

#include "module.hpp"

#include <libsoup/soup.h>

namespace orvane_app_lib::shell::web {

namespace {

void finish(WebKitURISchemeRequest* request, Answer answer) {
  // The size is read before the move empties answer.body.
  const gsize size = answer.body.size();
  // The body is moved to the heap and owned by the GBytes. It is freed when the bytes are
  // released, with no copy made.
  auto* owned = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  // The stream length is the body size, as read above.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.type.c_str());
  // A header set is built only when the host supplied headers.
  if (!answer.headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers)
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// A null URI or path reaches the host as an empty string. Each request is finished before this
// handler returns.
void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* host = static_cast<Host*>(data);
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  finish(request, host->answer(uri ? uri : "", path ? path : ""));
}

}  // namespace

void register_scheme(WebKitWebContext* web, const std::string& scheme, Host& host) {
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), on_request, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  // Pages on the scheme are treated as secure and may make CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace orvane_app_lib::shell::web
