#include <orvane/core/http.hpp>

#include <gtest/gtest.h>
#include "support/local_server.hpp"

#include <thread>

using namespace orvane_core;

using orvane_test::LocalServer;

namespace {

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
  EXPECT_EQ(r->header("retry-after"), "20");

  const http::Request post = request(srv.url("/echo"), "POST", {{"Authorization", "Bearer k"}}, "{}");
  r = http::send(post);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->status, 503);  // a failing status is still an answer
  EXPECT_EQ(r->body, "{}|Bearer k");
}

TEST(Http, RedirectsKeepTheBodyAndTheKeyOnTheirServer) {
  std::vector<std::string> elsewhere;  // what the other server saw: path, body, Authorization
  LocalServer other([&](httplib::Server& s) {
    auto record = [&](const httplib::Request& q, httplib::Response& r) {
      elsewhere.push_back(q.path + "|" + q.body + "|" + q.get_header_value("Authorization"));
      r.set_content("landed", "text/plain");
    };
    s.Get(".*", record);
    s.Post(".*", record);
  });
  LocalServer srv([&](httplib::Server& s) {
    s.Post("/away",
           [&](const httplib::Request&, httplib::Response& r) { r.set_redirect(other.url("/in"), 307); });
    s.Post("/near", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/in", 307); });
    s.Post("/in", [](const httplib::Request& q, httplib::Response& r) {
      r.set_content("got " + q.body, "text/plain");
    });
    s.Get("/away",
          [&](const httplib::Request&, httplib::Response& r) { r.set_redirect(other.url("/in"), 302); });
  });
  const std::vector<http::Header> key = {{"Authorization", "Bearer sk-secret"}};

  // A body goes to another server only if the caller sent it there.
  auto r = http::send(request(srv.url("/away"), "POST", key, "the dictated text"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().status, 307);
  EXPECT_EQ(r.error().message, "a redirect to " + other.url("/in") + " was not followed");
  EXPECT_TRUE(elsewhere.empty());

  r = http::send(request(srv.url("/near"), "POST", key, "the dictated text"));
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->body, "got the dictated text");

  // A plain GET may go on, but without the key.
  r = http::send(request(srv.url("/away"), "GET", key));
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->body, "landed");
  ASSERT_EQ(elsewhere.size(), 1u);
  EXPECT_EQ(elsewhere[0], "/in||");
}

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
                  }};
  ASSERT_TRUE(http::stream(request(srv.url("/big")), sink).has_value());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(got, big.size());

  http::Sink stop{nullptr, [](std::string_view) { return false; }};
  auto r = http::stream(request(srv.url("/big")), stop);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, http::Error::Kind::Aborted);
  EXPECT_EQ(r.error().status, 200);
}

TEST(Http, TransportFailuresAreErrors) {
  auto r = http::send(
      request("http://127.0.0.1:" + std::to_string(orvane_test::closed_port()) + "/", "GET", {}, {}, 2000));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, http::Error::Kind::Transport);
  EXPECT_EQ(r.error().status, 0);
  EXPECT_FALSE(http::send(request("file:///etc/passwd")).has_value());

  LocalServer slow([](httplib::Server& s) {
    s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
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
