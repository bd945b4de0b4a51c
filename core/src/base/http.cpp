/*
 * HTTP requests over libcurl, with one easy handle per call and redirects decided here rather than
 * by libcurl. perform loops over hops. For each hop, exchange sets up the handle and runs one
 * request, and its callbacks fill a Transfer with headers, the body or streamed pieces, and the
 * time since the last byte. A 3xx with a Location stops the transfer at the end of its head.
 * perform then resolves the target, checks it with may_follow, rewrites the hop with redirect_hop
 * and tries again within the one overall deadline. A Sink, when one is given, receives the head
 * and the body pieces instead of the response, and it can stop the transfer.
 */
#include <orvane/core/http.hpp>
#include <orvane/core/url.hpp>

#include <curl/curl.h>
#include <fmt/format.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>

namespace orvane_core::http {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Case folding covers ASCII only, which is enough for header names; other bytes must match
    // exactly.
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
  // curl_global_init is not thread-safe, so it runs once per process, before the first handle is
  // created.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Sockets must not leak into child processes (the local server).
curl_socket_t open_cloexec(void*, curlsocktype, curl_sockaddr* addr) {
  // SOCK_CLOEXEC sets the flag in the same call that creates the socket, so a fork on another
  // thread cannot inherit the socket in between.
  return ::socket(addr->family, addr->socktype | SOCK_CLOEXEC, addr->protocol);
}

// One exchange: a request and its answer, a redirect included.
struct Transfer {
  const Sink* sink = nullptr;
  Response response;
  bool head_seen = false;
  bool stopped = false;
  CURL* curl = nullptr;
  int answer_status = 0;                // of the answer being read
  std::optional<std::string> location;  // its first non-empty Location
  bool redirect = false;                // a 3xx with a Location: its body is not read
  std::chrono::milliseconds stall_limit{0};
  curl_off_t bytes_seen = 0;
  // last_byte starts when the transfer is created, so a server that is silent from the start also
  // stalls; a stall_limit of zero turns the check off.
  std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
  bool stalled = false;
};

// `location` resolved against `base` as the client resolves a redirect; empty when it cannot be.
std::string resolve(const std::string& base, const std::string& location) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u ||
      curl_url_set(u.get(), CURLUPART_URL, base.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK ||
      curl_url_set(u.get(), CURLUPART_URL, location.c_str(),
                   CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
    return {};
  char* out = nullptr;
  if (curl_url_get(u.get(), CURLUPART_URL, &out, 0) != CURLUE_OK) return {};
  std::string text(out);
  curl_free(out);
  return text;
}

// Each answer (an informational one included) starts with its status line;
// keep only the last one's headers. A redirect ends the exchange at the end
// of its head: the caller decides where to go.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // Each status line starts a new answer (for example after a 100 Continue), so earlier headers
    // and any earlier Location are dropped.
    t->response.headers.clear();
    t->location.reset();
    const auto blank = line.find(' ');
    // The status is the three characters after the first blank: "HTTP/1.1 302 Found" gives 302,
    // and a line with no blank gives 0.
    t->answer_status =
        blank == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(blank + 1, 3)).c_str());
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    const std::string_view name = trim_ascii(line.substr(0, colon));
    const std::string_view value = trim_ascii(line.substr(colon + 1));
    // Only the first non-empty Location of an answer is kept, while every header, repeats
    // included, goes into the list.
    if (iequals(name, "location") && !t->location && !value.empty()) t->location = std::string(value);
    t->response.headers.push_back({std::string(name), std::string(value)});
  } else if (trim_ascii(line).empty() && t->answer_status / 100 == 3 && t->location) {
    t->redirect = true;
    return 0;
  }
  return size * n;
}

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // The head is reported with the first body piece, when the final status is known.
  if (!t->head_seen) {
    long status = 0;
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    t->response.status = static_cast<int>(status);
    t->head_seen = true;
    if (t->sink && t->sink->on_head && !t->sink->on_head(t->response)) {
      t->stopped = true;
      // Aborting through the callback sets stopped, so exchange reports Aborted rather than a
      // transport error.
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
  // Any change in the byte count restarts the stall clock. The caller's keep_going is asked before
  // the stall check, so a stop wins over a stall.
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

// What one hop sends.
struct Hop {
  std::string url;
  std::string method;
  std::vector<Header> headers;
  std::optional<std::string> body;  // absent: no request body at all
};

// Never follows a redirect itself: `perform` decides each one.
std::expected<Transfer, Error> exchange(CURL* c, const Hop& hop, std::chrono::milliseconds limit,
                                        std::chrono::milliseconds stall_limit, const Sink* sink) {
  Transfer t;
  t.sink = sink;
  t.curl = c;
  t.stall_limit = stall_limit;
  char errbuf[CURL_ERROR_SIZE] = {};
  // The reset clears every option left by the previous hop, since the same handle is reused for
  // each redirect.
  curl_easy_reset(c);
  curl_easy_setopt(c, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // Only http and https are allowed, whatever scheme the address names.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_cloexec);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  // The progress callback is set only when there is a stall limit to watch or a keep_going to ask.
  if (stall_limit.count() > 0 || (sink && sink->keep_going)) {
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Orvane");
  if (hop.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
  }
  if (hop.body) {
    // POSTFIELDS keeps the pointer without copying the data, so hop.body must stay alive until
    // curl_easy_perform returns.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, hop.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body->size()));
  }
  curl_slist* list = nullptr;
  for (const Header& h : hop.headers)
    list = curl_slist_append(list, fmt::format("{}: {}", h.name, h.value).c_str());
  // curl would otherwise add "Expect: 100-continue" to larger bodies and wait for it.
  list = curl_slist_append(list, "Expect:");
  // The unique_ptr frees the list on every return path; it must not be freed before the transfer
  // has run.
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list, curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

  const CURLcode rc = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  t.response.status = static_cast<int>(status);
  // Because the redirect aborted the transfer on purpose, rc is an error that does not count as
  // one here; the status comes from the header callback.
  if (t.redirect) {
    t.response.status = t.answer_status;
    return t;
  }
  if (rc != CURLE_OK) {
    Error e;
    // A stop by the caller counts as Aborted, a stall or the overall time limit as Timeout, and
    // anything else as Transport.
    e.kind = t.stopped                                     ? Error::Kind::Aborted
             : t.stalled || rc == CURLE_OPERATION_TIMEDOUT ? Error::Kind::Timeout
                                                           : Error::Kind::Transport;
    e.message = t.stalled   ? fmt::format("no data arrived for {:g} s",
                                          static_cast<double>(t.stall_limit.count()) / 1000)
                : errbuf[0] ? fmt::format("{}: {}", curl_easy_strerror(rc), errbuf)
                            : curl_easy_strerror(rc);
    e.status = static_cast<int>(status);
    return std::unexpected(std::move(e));
  }
  // An answer with no body never reached on_body: report its head now.
  if (!t.head_seen && sink && sink->on_head && !sink->on_head(t.response))
    return std::unexpected(Error{Error::Kind::Aborted, "stopped by the caller", t.response.status});
  return t;
}

bool is_header(const Header& h, std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names)
    if (iequals(h.name, name)) return true;
  return false;
}

// The request that follows a redirect with `status` to `to`: a 303, and a
// 301 or 302 after a POST, become a GET without the body (what servers
// expect of them); the credentials stay behind when the server changes.
void redirect_hop(Hop& hop, int status, std::string to) {
  // A 303 turns every method except HEAD into GET; a 301 or 302 does so only for a POST, so a PUT
  // keeps its method and its body.
  if ((status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST")) {
    hop.method = "GET";
    hop.body.reset();
    std::erase_if(hop.headers, [](const Header& h) {
      return is_header(h, {"Content-Type", "Content-Length"});
    });
  }
  // Origins compare scheme, host, port and userinfo, so a move from http to https on the same host
  // also drops the credentials.
  if (url::origin(hop.url) != url::origin(to))
    std::erase_if(hop.headers, [](const Header& h) {
      return is_header(h, {"Authorization", "Cookie", "Proxy-Authorization"});
    });
  hop.url = std::move(to);
}

std::expected<Response, Error> perform(const Request& req, const Sink* sink) {
  global_init();
  // The address reaches libcurl as a C string, so a NUL would cut it short; it is refused before
  // anything else happens.
  if (req.url.find('\0') != std::string::npos)
    return std::unexpected(Error{Error::Kind::Transport, "the address holds a NUL character"});
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(Error{Error::Kind::Transport, "could not create an HTTP client"});
  using Clock = std::chrono::steady_clock;
  const bool limited = req.timeout.count() > 0;
  // One deadline covers all hops; each exchange gets what is left of it, rounded up to whole
  // milliseconds.
  const auto deadline = Clock::now() + req.timeout;
  Hop hop{req.url, req.method, req.headers, std::nullopt};
  // A POST always carries a body, even an empty one; other methods carry one only when the request
  // has one.
  if (!req.body.empty() || req.method == "POST") hop.body = req.body;
  for (long followed = 0;; ++followed) {
    std::chrono::milliseconds limit{0};  // 0: no limit
    if (limited) {
      limit = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (limit.count() <= 0)
        return std::unexpected(Error{Error::Kind::Timeout, "the time limit ran out between redirects"});
    }
    auto t = exchange(curl.get(), hop, limit, req.stall_limit, sink);
    if (!t) return std::unexpected(std::move(t.error()));
    if (!t->redirect) return std::move(t->response);
    const int status = t->answer_status;
    // followed counts the redirects already taken: with max_redirects at 2, the third redirect
    // answer is an error.
    if (followed >= req.max_redirects)
      return std::unexpected(
          Error{Error::Kind::Transport, fmt::format("more than {} redirects", req.max_redirects), status});
    std::string to = resolve(hop.url, *t->location);
    // Anything but a GET without a body counts as sending a body, and may_follow then allows only
    // the same origin.
    const bool sends_body = hop.body.has_value() || hop.method != "GET";
    if (to.empty() || !may_follow(hop.url, to, sends_body))
      return std::unexpected(
          Error{Error::Kind::Transport,
                fmt::format("a redirect to {} was not followed", to.empty() ? *t->location : to), status});
    redirect_hop(hop, status, std::move(to));
  }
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
  // One leading "+" is accepted; a "-" or a blank is not a digit and gives none.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // The check comes before the multiplication: n * 10 + digit exceeds UINT64_MAX exactly when n
    // > (UINT64_MAX - digit) / 10, so "18446744073709551616" gives none.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::string status_description(int status) { return fmt::format("HTTP status {}", status); }

}  // namespace orvane_core::http
