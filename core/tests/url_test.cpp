/*
 * Tests the URL helpers the HTTP client relies on: origin reduces a URL to scheme, host, port and
 * whether a user part was present, normalizing the many spellings of an IPv4 or IPv6 address;
 * is_loopback and may_carry_key judge a URL from that origin. The last test sends a real request
 * for every spelling judged loopback and checks that a local server received it.
 */
#include <orvane/core/http.hpp>
#include <orvane/core/url.hpp>

#include <gtest/gtest.h>
#include "support/local_server.hpp"

#include <atomic>
#include <clocale>
#include <string>

using orvane_core::url::Origin;
namespace url = orvane_core::url;
namespace http = orvane_core::http;

TEST(Url, OriginIsSchemeHostAndPortAsTheClientReadsThem) {
  // An empty `want` means origin refuses the text.
  struct Row {
    const char* text;
    std::optional<Origin> want;
  };
  // The fourth Origin field is set whenever the authority holds a user part, even an empty one
  // before a bare '@'. IPv4 written short, in hex, octal, as one number or percent-encoded all
  // normalize to dotted decimal. 4294967296 is 2^32, one past the largest address, so it stays a
  // name. A backslash does not end the host, so what precedes '@' is the user part. A scheme with
  // no default port gets port 0. Percent-encoded NUL is refused.
  const Row rows[] = {
      {"https://API.example.com/v1", Origin{"https", "api.example.com", 443, false}},
      {"http://example.com:8080?q", Origin{"http", "example.com", 8080, false}},
      {"HTTP://[::1]:9/x", Origin{"http", "::1", 9, false}},
      {"http://[::1]", Origin{"http", "::1", 80, false}},
      {"http://[0:0:0:0:0:0:0:1]:9", Origin{"http", "::1", 9, false}},
      {"http://[FE80::1%25eth0]/", Origin{"http", "fe80::1%eth0", 80, false}},
      {"http://localhost:/", Origin{"http", "localhost", 80, false}},
      {"http://h:00080/", Origin{"http", "h", 80, false}},
      {"http://user:pw@host:81/", Origin{"http", "host", 81, true}},
      {"http://@host/", Origin{"http", "host", 80, true}},
      {"http://localhost:1@evil.example/", Origin{"http", "evil.example", 80, true}},
      {"http://example.com\\@evil.example/", Origin{"http", "evil.example", 80, true}},
      {"localhost:8080/v1", Origin{"", "localhost", 8080, false}},
      {"  http://127.0.0.1:1234/v1/ ", Origin{"http", "127.0.0.1", 1234, false}},
      // One spelling of an address or another, the same server.
      {"http:/127.0.0.1:1234/", Origin{"http", "127.0.0.1", 1234, false}},
      {"http:///127.0.0.1:1234/", Origin{"http", "127.0.0.1", 1234, false}},
      {"http://127.1:1234", Origin{"http", "127.0.0.1", 1234, false}},
      {"http://0x7f.1:1234", Origin{"http", "127.0.0.1", 1234, false}},
      {"http://2130706433:1234", Origin{"http", "127.0.0.1", 1234, false}},
      {"http://0177.0.0.1:1234", Origin{"http", "127.0.0.1", 1234, false}},
      {"http://%31%32%37.0.0.1:1234", Origin{"http", "127.0.0.1", 1234, false}},
      {"https://API.%65xample.com", Origin{"https", "api.example.com", 443, false}},
      {"http://[::FFFF:7f00:1]", Origin{"http", "::ffff:127.0.0.1", 80, false}},
      {"http://4294967296/", Origin{"http", "4294967296", 80, false}},  // too big: a name
      {"1http://h", Origin{"1http", "h", 0, false}},                    // a scheme the client refuses later
      {"file:///etc/passwd", std::nullopt},                             // no host
      {"http://", std::nullopt},
      {"http:localhost/", std::nullopt},
      {"http:////localhost/", std::nullopt},
      {"http://::1", std::nullopt},
      {"http://[::1", std::nullopt},
      {"http://[::1]x", std::nullopt},
      {"http://h:65536", std::nullopt},
      {"http://h:8o", std::nullopt},
      {"http://a b/", std::nullopt},
      {"http://127.0.0.1%00.evil.example/", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(url::origin(r.text), r.want) << r.text;
  // The explicit length keeps the embedded NUL, and `sizeof - 1` drops only the terminator; a NUL
  // inside the host is refused.
  constexpr char kWithNul[] = "http://127.0.0.1\0.evil.example/";
  EXPECT_EQ(url::origin(std::string_view(kWithNul, sizeof kWithNul - 1)), std::nullopt);
}

TEST(Url, LoopbackMeansThisMachineAndNoUserPart) {
  const std::pair<const char*, bool> rows[] = {
      {"http://localhost:1@evil.example/", false},
      {"http://[::1]@evil.example/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"http://user@localhost/", false},
      {"http://LOCALHOST:8080/", true},
      {"http://LOCAL%48OST:8080/", true},
      {"http://[::1]:9/", true},
      {"http://[::1%25lo]:9/", true},
      {"http://127.255.0.9", true},
      {"http://127.1:8080/", true},
      {"http://0x7f.1/", true},
      {"http://2130706433/", true},
      {"http://0177.0.0.1/", true},
      {"http:/127.0.0.1/", true},
      {"http://[::ffff:127.0.0.1]", true},
      {"http://[::ffff:7f00:2]", true},
      {"http://[::127.0.0.1]", false},  // the old compatible form is not mapped
      {"http://[::ffff:128.0.0.1]", false},
      {"http://[fe80::1%25lo]", false},
      {"http://128.0.0.1", false},
      {"http://0x80.1", false},
      {"http://0.0.0.0", false},
      {"http://localhost.", false},
      {"http://127.0.0.1.", false},
      {"http://foo.localhost", false},
      {"http://localhost.example.com", false},
      {"not a url", false},
  };
  for (auto [text, want] : rows) EXPECT_EQ(url::is_loopback(text), want) << text;
}

TEST(Url, AKeyMayGoOverHttpsOrToThisMachine) {
  // A key may go to https at any host, even with a user part, or to a loopback http URL; any other
  // scheme is refused.
  const std::pair<const char*, bool> rows[] = {
      {"https://api.example.com/v1", true},
      {"HTTPS://user@api.example.com", true},
      {"http://127.1:8080", true},
      {"http://[::1]", true},
      {"http://api.example.com", false},
      {"api.example.com/v1", false},  // the client guesses plain http
      {"http://localhost:1@evil.example/", false},
      {"ftp://127.0.0.2.example/", false},
      {"not a url", false},
  };
  for (auto [text, want] : rows) EXPECT_EQ(url::may_carry_key(text), want) << text;
}

// Whatever is called loopback reaches the loopback server, at the same origin
// as its plain spelling.
TEST(Url, EveryFormCalledLoopbackReachesThisMachine) {
  // Counts requests the local server handled, so each row can prove it reached this server and no
  // other.
  std::atomic<int> seen{0};
  orvane_test::LocalServer server([&](httplib::Server& s) {
    // The ".*" pattern answers every path the rows use.
    s.Get(".*", [&](const httplib::Request&, httplib::Response& r) {
      ++seen;
      r.set_content("here", "text/plain");
    });
  });
  const std::string port = std::to_string(server.port());
  // The origin of the plain spelling, to compare each row's origin with.
  const auto plain = url::origin("http://127.0.0.1:" + port);
  ASSERT_TRUE(plain);
  // International names convert by the character set of the locale, as the client does it.
  struct Utf8Locale {
    // The name is copied into a string before the next setlocale call, whose result may reuse the
    // same buffer.
    std::string before = std::setlocale(LC_ALL, nullptr);
    bool set = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    // Restoring the saved locale on scope exit keeps later tests unaffected, even when an
    // assertion returns early.
    ~Utf8Locale() { std::setlocale(LC_ALL, before.c_str()); }
  } locale;
  // A missing C.UTF-8 fails the test rather than skipping it, since the full-width rows depend on
  // it.
  ASSERT_TRUE(locale.set) << "the C.UTF-8 locale is missing";
  struct Row {
    std::string text;
    bool same_origin;
  };
  const Row rows[] = {
      {"http://127.1:" + port + "/", true},
      {"http://0x7f.1:" + port + "/", true},
      {"http://2130706433:" + port + "/", true},
      {"http://0177.0.0.1:" + port + "/", true},
      {"http://127.000.000.001:" + port + "/", true},
      {"http:/127.0.0.1:" + port + "/", true},
      {"http://%31%32%37.0.0.1:" + port + "/", true},
      {"http://\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1:" + port + "/", true},  // full-width digits
      {"http://[::ffff:127.0.0.1]:" + port + "/", false},
      {"http://[::ffff:7f00:1]:" + port + "/", false},
      {"http://LOCALHOST:" + port + "/", false},
      {"http://%6cocalhost:" + port + "/", false},
      {"http://\xef\xbd\x8cocalhost:" + port + "/", false},  // a full-width l
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(url::is_loopback(r.text)) << r.text;
    EXPECT_EQ(url::origin(r.text) == plain, r.same_origin) << r.text;
    const int before_request = seen;
    http::Request req;
    req.url = r.text;
    // Five seconds bounds a request sent to the wrong place so it fails instead of stalling the
    // test.
    req.timeout = std::chrono::milliseconds(5000);
    const auto answer = http::send(req);
    // gtest evaluates the streamed message only on failure, so `error()` is read only when there
    // is no answer.
    ASSERT_TRUE(answer.has_value()) << r.text << ": " << answer.error().message;
    EXPECT_EQ(answer->body, "here") << r.text;
    // Exactly one new request shows this row's request, and only it, reached the server.
    EXPECT_EQ(seen, before_request + 1) << r.text;
  }
}
