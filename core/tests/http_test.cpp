/*
 * Tests the HTTP client against local httplib servers. send returns a Response for any status a
 * server answers with, and an Error for transport faults, timeouts and redirects it declines. The
 * client follows redirects itself and decides per hop, through may_follow, whether the method, the
 * body and the Authorization header may go on to the Location. stream passes the head and then the
 * body pieces to a Sink whose callbacks can stop the transfer. The request helper fills in
 * defaults, so each test names only what differs.
 */
#include <orvane/core/http.hpp>

#include <gtest/gtest.h>
#include "support/local_server.hpp"

#include <atomic>
#include <mutex>
#include <thread>

using namespace orvane_core;

using orvane_test::LocalServer;

namespace {

// Defaults: GET, no headers, an empty body and a 30-second timeout.
http::Request request(std::string url, std::string method = "GET", std::vector<http::Header> headers = {},
                      std::string body = {}, int timeout_ms = 30000) {
  http::Request r;
  r.url = std::move(url);
  r.method = std::move(method);
  r.headers = std::move(headers);
  r.body = std::move(body);
  r.timeout = std::chrono::milliseconds(timeout_ms);
  return r;
}

}  // namespace

TEST(Http, StatusHeadersRedirectsAndBodies) {
  LocalServer srv([](httplib::Server& s) {
    // The redirect points back into the same server, so the X-Probe header must survive the hop to
    // /ok.
    s.Get("/moved", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/ok"); });
    s.Get("/ok", [](const httplib::Request& q, httplib::Response& r) {
      r.set_header("Retry-After", "20");
      r.set_content("probe=" + q.get_header_value("X-Probe"), "text/plain");
    });
    s.Post("/echo", [](const httplib::Request& q, httplib::Response& r) {
      r.status = 503;
      r.set_content(q.body + "|" + q.get_header_value("Authorization"), "application/json");
    });
  });
  const http::Request get = request(srv.url("/moved"), "GET", {{"X-Probe", "bytes=10-"}});
  auto r = http::send(get);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "probe=bytes=10-");
  // Header lookup ignores case: "retry-after" finds the server's "Retry-After".
  EXPECT_EQ(r->header("retry-after"), "20");

  const http::Request post = request(srv.url("/echo"), "POST", {{"Authorization", "Bearer k"}}, "{}");
  r = http::send(post);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 503);  // a failing status is still an answer
  EXPECT_EQ(r->body, "{}|Bearer k");
}

// Every 3xx with a Location is ours to decide, whatever libcurl would make of its status.
TEST(Http, EveryRedirectStatusKeepsTheBodyAndTheKeyOnTheirServer) {
  // The other server's handlers run on its own threads, so the list they append to is guarded by
  // this mutex.
  std::mutex mutex;
  std::vector<std::string> elsewhere;  // what the other server saw: method, path, body, Authorization
  LocalServer other([&](httplib::Server& s) {
    auto record = [&](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard lock(mutex);
      elsewhere.push_back(q.method + "|" + q.path + "|" + q.body + "|" + q.get_header_value("Authorization"));
      r.set_content("landed elsewhere", "text/plain");
    };
    s.Get(".*", record);
    s.Post(".*", record);
  });
  // Counts hits on /loop from the server's thread. It is atomic for the same reason the list above
  // is guarded.
  std::atomic<int> loops{0};
  LocalServer srv([&](httplib::Server& s) {
    // Returns a handler that answers with the status number taken from the path and the given
    // Location. For example, /away/307 answers 307.
    auto to = [](std::string location) {
      return [location](const httplib::Request& q, httplib::Response& r) {
        r.status = std::stoi(q.matches[1].str());
        r.set_header("Location", location);
      };
    };
    s.Post(R"(/away/(\d+))", to(other.url("/in")));
    s.Get(R"(/away/(\d+))", to(other.url("/in")));
    // A relative Location resolves back to srv itself.
    s.Post(R"(/near/(\d+))", to("/in"));
    // Sets a status but sends no Location header.
    s.Get(R"(/bare/(\d+))",
          [](const httplib::Request& q, httplib::Response& r) { r.status = std::stoi(q.matches[1].str()); });
    s.Get("/loop", [&](const httplib::Request&, httplib::Response& r) {
      ++loops;
      r.status = 302;
      r.set_header("Location", "/loop");
    });
    // Echoes the method, body and Authorization header, so the test sees exactly what crossed the
    // hop.
    auto in = [](const httplib::Request& q, httplib::Response& r) {
      r.set_content("landed " + q.method + " " + q.body + "|" + q.get_header_value("Authorization"),
                    "text/plain");
    };
    s.Get("/in", in);
    s.Post("/in", in);
  });
  const std::vector<http::Header> key = {{"Authorization", "Bearer sk-secret"},
                                         {"Content-Type", "application/json"}};

  // Covers every number from 300 to 399, not only the standard redirect codes.
  for (int status = 300; status <= 399; ++status) {
    const std::string code = std::to_string(status);
    // A body goes to another server only if the caller sent it there.
    auto r = http::send(request(srv.url("/away/" + code), "POST", key, "the dictated text"));
    // For every status the POST is refused. The error keeps the status and names the target, and
    // nothing reaches the other server.
    ASSERT_FALSE(r.has_value()) << status;
    EXPECT_EQ(r.error().status, status);
    EXPECT_EQ(r.error().message, "a redirect to " + other.url("/in") + " was not followed");

    // On its own server a 303, and a 301 or 302 after a POST, go on as a GET without the body.
    r = http::send(request(srv.url("/near/" + code), "POST", key, "the dictated text"));
    ASSERT_TRUE(r.has_value()) << status << ": " << r.error().message;
    // 301, 302 and 303 turn into a GET with an empty body, giving "landed GET |…"; the other
    // statuses repeat the POST with its body. Either way, the key stays because the server is the
    // same.
    const bool as_get = status == 301 || status == 302 || status == 303;
    EXPECT_EQ(r->body,
              as_get ? "landed GET |Bearer sk-secret" : "landed POST the dictated text|Bearer sk-secret")
        << status;

    // A plain GET may go on, but without the key.
    r = http::send(request(srv.url("/away/" + code), "GET", key));
    ASSERT_TRUE(r.has_value()) << status << ": " << r.error().message;
    EXPECT_EQ(r->body, "landed elsewhere") << status;

    // Without a Location the answer is the caller's.
    r = http::send(request(srv.url("/bare/" + code)));
    ASSERT_TRUE(r.has_value()) << status << ": " << r.error().message;
    EXPECT_EQ(r->status, status);
  }
  std::lock_guard lock(mutex);
  // Only the plain GET reaches the other server, once per status. That makes 100 identical records
  // with no body and no key.
  EXPECT_EQ(elsewhere, std::vector<std::string>(100, "GET|/in||"));

  http::Request looping = request(srv.url("/loop"));
  // The first request plus three followed hops hit /loop four times. The fourth redirect is then
  // refused with "more than 3 redirects".
  looping.max_redirects = 3;
  const auto r = http::send(looping);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "more than 3 redirects");
  EXPECT_EQ(loops, 4);
}

// A row with a body passes only when scheme, host and port all match; the explicit :443 counts as
// https's default port. A row without a body may change host, but not move from https down to
// http. A target that does not parse is refused.
TEST(Http, WhichRedirectsMayBeFollowed) {
  struct Row {
    const char *from, *to;
    bool body, want;
  };
  const Row rows[] = {
      {"https://a.example/v1", "http://a.example/v1", false, false},  // never down to plain http
      {"https://a.example/v1", "https://cdn.example/f", false, true},
      {"http://a.example/", "https://a.example/", false, true},
      {"https://a.example/v1", "https://a.example:443/v2", true, true},
      {"https://a.example/v1", "https://b.example/v1", true, false},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8081/", true, false},
      {"http://a.example/", "https://a.example/", true, false},  // another port and scheme
      {"http://a.example/", "ftp://a.example/", false, true},    // libcurl's protocol list refuses it
      {"http://a.example/", "not a url", false, false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(http::may_follow(r.from, r.to, r.body), r.want) << r.from << " " << r.to;
}

// The 200000-byte body arrives in pieces whose sizes add up to the total. The head callback sees
// the status before any piece arrives.
TEST(Http, StreamsPiecesAndStopsOnRequest) {
  const std::string big(200000, 'x');
  LocalServer srv([&](httplib::Server& s) {
    s.Get("/big", [&](const httplib::Request&, httplib::Response& r) {
      r.set_content(big, "application/octet-stream");
    });
  });
  std::size_t got = 0;
  int status = 0;
  http::Sink sink{[&](const http::Response& head) {
                    status = head.status;
                    return true;
                  },
                  [&](std::string_view piece) {
                    got += piece.size();
                    return true;
                  },
                  {}};
  ASSERT_TRUE(http::stream(request(srv.url("/big")), sink).has_value());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(got, big.size());

  // A null head callback is accepted. A piece callback returning false aborts the transfer; the
  // error keeps status 200 because the head had already arrived.
  http::Sink stop{nullptr, [](std::string_view) { return false; }, {}};
  auto r = http::stream(request(srv.url("/big")), stop);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, http::Error::Kind::Aborted);
  EXPECT_EQ(r.error().status, 200);
}

TEST(Http, TransportFailuresAreErrors) {
  // Nothing listens on closed_port, so the connection fails with kind Transport and status 0,
  // since no answer came.
  auto r = http::send(
      request("http://127.0.0.1:" + std::to_string(orvane_test::closed_port()) + "/", "GET", {}, {}, 2000));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, http::Error::Kind::Transport);
  EXPECT_EQ(r.error().status, 0);
  // A file: URL yields an error rather than a response.
  EXPECT_FALSE(http::send(request("file:///etc/passwd")).has_value());

  LocalServer slow([](httplib::Server& s) {
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      // One byte every 50 ms keeps the connection busy, yet the 300 ms limit still ends it. The
      // timeout therefore bounds the whole transfer, and the status is 200 because headers arrived
      // first.
      res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        sink.write("a", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;  // never finishes
      });
    });
  });
  r = http::send(request(slow.url("/slow"), "GET", {}, {}, 300));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, http::Error::Kind::Timeout);
  EXPECT_EQ(r.error().status, 200);
}
