#pragma once
// One HTTP exchange as the endpoint clients need it: the head always, the body
// only when the caller wants it for that status, and never past a size limit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <orvane/core/byo.hpp>
#include <orvane/core/http.hpp>

namespace orvane_core::byo::detail {

// Large enough for any chat answer; a server sending more is misbehaving.
inline constexpr std::size_t kBodyLimit = 8u << 20;

struct Answer {
  int status = 0;                     // 0: no answer arrived
  std::vector<http::Header> headers;  // empty when the head was not seen whole
  std::string body;
  bool body_complete = false;  // the body was wanted and read to its end
  std::string failure;         // the client's description when the exchange failed
  bool timed_out = false;      // it failed because the time limit ran out
};

// `want_body` decides from the status whether the body is read at all; a body
// longer than `body_limit` is a failure.
Answer exchange(const http::Request& request, const std::function<bool(int status)>& want_body,
                std::size_t body_limit = kBodyLimit);

// `base_url` without trailing "/", followed by `path`.
std::string join_url(std::string_view base_url, std::string_view path);
// The overall limit as the HTTP client takes it: at least 1 ms, since 0 would mean none.
std::chrono::milliseconds limit(std::uint64_t timeout_ms);
// "Authorization: Bearer {key}" when the endpoint has a key.
void add_bearer(std::vector<http::Header>& headers, const Endpoint& endpoint);

inline bool is_success(int status) { return status >= 200 && status <= 299; }

}  // namespace orvane_core::byo::detail
