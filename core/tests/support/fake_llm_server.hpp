#pragma once
// A loopback stand-in for an OpenAI-compatible server: scripted answers by
// path, and a record of every request it was sent.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/local_server.hpp"

namespace orvane_test {

struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers{};
  // Announce the whole body but close the connection after this many bytes.
  std::optional<std::size_t> cut_after{};
};

struct Seen {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
  bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class FakeLlmServer {
 public:
  FakeLlmServer()
      : server_([this](httplib::Server& s) {
          auto handle = [this](const httplib::Request& q, httplib::Response& r) { answer(q, r); };
          s.Get(".*", handle);
          s.Post(".*", handle);
        }) {}

  // Unknown paths answer 404 with a plain-text body.
  void on(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<Seen> seen(const std::string& path) const {
    std::vector<Seen> out;
    for (Seen& s : seen())
      if (s.path == path) out.push_back(std::move(s));
    return out;
  }
  std::string base() const { return server_.url(""); }
  int port() const { return server_.port(); }

 private:
  void answer(const httplib::Request& q, httplib::Response& r) {
    Reply reply{404, "not found", {}, std::nullopt};
    {
      std::lock_guard lock(mutex_);
      seen_.push_back({q.method, q.path, q.body, q.headers});
      if (auto it = replies_.find(q.path); it != replies_.end()) reply = it->second;
    }
    r.status = reply.status;
    for (const auto& [k, v] : reply.headers) r.set_header(k, v);
    if (!reply.cut_after) {
      r.set_content(reply.body, "application/json");
      return;
    }
    const std::string body = reply.body;
    const std::size_t cut = *reply.cut_after;
    r.set_content_provider(body.size(), "application/json",
                           [body, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                             if (offset < cut) sink.write(body.data() + offset, cut - offset);
                             return false;  // drops the connection mid-body
                           });
  }

  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<Seen> seen_;
  LocalServer server_;  // last: stops before the state it uses goes
};

}  // namespace orvane_test
