#pragma once
// The one blocking HTTP client of the core (model downloads, endpoint clients).
// One overall time limit per exchange, every status handed to the caller as an
// answer. Every 3xx answer with a Location is a redirect that `may_follow`
// alone decides (never from https to http, and a request with a body only to
// the same server); a 303, and a 301 or 302 after a POST, go on as a GET
// without the body, and the Authorization and Cookie headers never go to
// another server. Any thread; each call is independent.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_core::http {

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::string body;                          // sent when not empty (or method is POST)
  std::chrono::milliseconds timeout{30000};  // resolve + connect + send + whole body
  // No body byte for this long ends the exchange with Error::Kind::Timeout; zero: no such limit.
  std::chrono::milliseconds stall_limit{0};
  long max_redirects = 10;
};

struct Response {
  int status = 0;
  std::vector<Header> headers;  // of the final answer, after redirects
  std::string body;             // empty for `stream`
  // The first value of a header, names compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

struct Error {
  enum class Kind { Transport, Timeout, Aborted };
  Kind kind = Kind::Transport;
  std::string message;  // the client's description of the failure
  int status = 0;       // non-zero when an answer's head had arrived
};

// Performs the exchange and reads the whole body.
std::expected<Response, Error> send(const Request& request);

// Performs the exchange, handing the body over in pieces as it arrives.
// `on_head` sees the final status and headers before any body byte; either
// callback returning false stops the transfer with Error::Kind::Aborted.
struct Sink {
  std::function<bool(const Response& head)> on_head;
  std::function<bool(std::string_view piece)> on_data;
  // Asked often while bytes flow and about once a second while none do; false stops
  // the transfer like the callbacks above.
  std::function<bool()> keep_going;
};
std::expected<Response, Error> stream(const Request& request, const Sink& sink);

// Whether a request at `from` may follow a redirect to `to` (already
// resolved): never from https to anything else, and a request that sends a
// body only to the same scheme, host and port.
bool may_follow(std::string_view from, std::string_view to, bool sends_body);

// A header's number: decimal digits after at most one leading "+", fitting 64 bits.
std::optional<std::uint64_t> parse_decimal_u64(std::string_view text);

// A short description of a failing status ("HTTP status 404").
std::string status_description(int status);

}  // namespace orvane_core::http
