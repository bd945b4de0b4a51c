#include <orvane/core/http.hpp>
#include <orvane/core/url.hpp>

#include <curl/curl.h>
#include <fmt/format.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace orvane_core::http {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Sockets must not leak into child processes (the local server).
curl_socket_t open_cloexec(void*, curlsocktype, curl_sockaddr* addr) {
  return ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
}

struct Transfer {
  const Sink* sink = nullptr;
  Response response;
  bool head_seen = false;
  bool stopped = false;
  CURL* curl = nullptr;
  std::string at;  // the URL of the answer being read
  bool sends_body = false;
  int answer_status = 0;  // of the answer being read
  std::string refused;    // why a redirect was not followed
  std::chrono::milliseconds stall_limit{0};
  curl_off_t bytes_seen = 0;
  std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
  bool stalled = false;
};

bool follows(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// `location` resolved against `base`; empty when it cannot be.
std::string resolve(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return {};
  char* out = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) return {};
  std::string text(out);
  curl_free(out);
  return text;
}

// A redirect is judged before libcurl follows it: refusing stops the transfer.
bool redirect_allowed(Transfer& t, std::string_view location) {
  const std::string to = resolve(t.at, std::string(location));
  if (!to.empty() && may_follow(t.at, to, t.sends_body)) {
    t.at = to;
    return true;
  }
  t.refused = fmt::format("a redirect to {} was not followed", to.empty() ? std::string(location) : to);
  return false;
}

// Each answer (a redirect included) starts with its status line; keep only the last one's headers.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    t->response.headers.clear();
    const auto blank = line.find(' ');
    t->answer_status =
        blank == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(blank + 1, 3)).c_str());
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    const std::string_view name = trim_ascii(line.substr(0, colon));
    const std::string_view value = trim_ascii(line.substr(colon + 1));
    if (follows(t->answer_status) && iequals(name, "location") && !redirect_allowed(*t, value)) return 0;
    t->response.headers.push_back({std::string(name), std::string(value)});
  }
  return size * n;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->head_seen) {
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    t->response.status = static_cast<int>(status);
    t->head_seen = true;
    if (t->sink && t->sink->on_head && !t->sink->on_head(t->response)) {
      t->stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
  }
  const std::string_view piece(data, size * n);
  if (t->sink) {
    if (t->sink->on_data && !t->sink->on_data(piece)) {
      t->stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    t->response.body.append(piece);
  }
  return size * n;
}

// Called by libcurl while bytes flow and about once a second while none do.
int on_progress(void* user, curl_off_t, curl_off_t now_down, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (now_down != t->bytes_seen) {
    t->bytes_seen = now_down;
    t->last_byte = now;
  }
  if (t->sink && t->sink->keep_going && !t->sink->keep_going()) {
    t->stopped = true;
    return 1;
  }
  if (t->stall_limit.count() > 0 && now - t->last_byte >= t->stall_limit) {
    t->stalled = true;
    return 1;
  }
  return 0;
}

std::expected<Response, Error> perform(const Request& req, const Sink* sink) {
  global_init();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(Error{Error::Kind::Transport, "could not create an HTTP client"});
  Transfer t;
  t.sink = sink;
  t.curl = curl.get();
  t.at = req.url;
  t.sends_body = !req.body.empty() || req.method != "GET";
  t.stall_limit = req.stall_limit;
  char errbuf[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout.count()));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, req.max_redirects);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // libcurl enforces the https rule itself too, Location header or not.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, req.url.starts_with("https:") ? "https" : "http,https");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_cloexec);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (t.stall_limit.count() > 0 || (sink && sink->keep_going)) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Orvane");
  if (req.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  if (!req.body.empty() || req.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  }
  curl_slist* list = nullptr;
  for (const Header& h : req.headers)
    list = curl_slist_append(list, fmt::format("{}: {}", h.name, h.value).c_str());
  // curl would otherwise add "Expect: 100-continue" to larger bodies and wait for it.
  list = curl_slist_append(list, "Expect:");
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  t.response.status = static_cast<int>(status);
  if (rc != CURLE_OK) {
    Error e;
    e.kind = t.stopped                                     ? Error::Kind::Aborted
             : t.stalled || rc == CURLE_OPERATION_TIMEDOUT ? Error::Kind::Timeout
                                                           : Error::Kind::Transport;
    e.message = t.stalled            ? fmt::format("no data arrived for {:g} s",
                                                   static_cast<double>(t.stall_limit.count()) / 1000)
                : !t.refused.empty() ? t.refused
                : errbuf[0]          ? fmt::format("{}: {}", curl_easy_strerror(rc), errbuf)
                                     : curl_easy_strerror(rc);
    e.status = !t.refused.empty() ? t.answer_status : static_cast<int>(status);
    return std::unexpected(std::move(e));
  }
  // An answer with no body never reached on_body: report its head now.
  if (!t.head_seen && sink && sink->on_head && !sink->on_head(t.response))
    return std::unexpected(Error{Error::Kind::Aborted, "stopped by the caller", t.response.status});
  return std::move(t.response);
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  for (const Header& h : headers)
    if (iequals(h.name, name)) return h.value;
  return std::nullopt;
}

std::expected<Response, Error> send(const Request& request) { return perform(request, nullptr); }

std::expected<Response, Error> stream(const Request& request, const Sink& sink) {
  return perform(request, &sink);
}

bool may_follow(std::string_view from, std::string_view to, bool sends_body) {
  const auto a = url::origin(from), b = url::origin(to);
  if (!a || !b || b->scheme.empty()) return false;
  if (a->scheme == "https" && b->scheme != "https") return false;
  return !sends_body || a == b;
}

std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::string status_description(int status) { return fmt::format("HTTP status {}", status); }

}  // namespace orvane_core::http
