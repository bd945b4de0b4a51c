#include <orvane/core/url.hpp>

#include <gtest/gtest.h>

using orvane_core::url::Origin;
namespace url = orvane_core::url;

TEST(Url, OriginIsSchemeHostAndPort) {
  struct Row {
    const char* text;
    std::optional<Origin> want;
  };
  const Row rows[] = {
      {"https://API.example.com/v1", Origin{"https", "api.example.com", 443, false}},
      {"http://example.com:8080?q", Origin{"http", "example.com", 8080, false}},
      {"HTTP://[::1]:9/x", Origin{"http", "::1", 9, false}},
      {"http://[::1]", Origin{"http", "::1", 80, false}},
      {"http://localhost:/", Origin{"http", "localhost", 80, false}},
      {"http://user:pw@host:81/", Origin{"http", "host", 81, true}},
      {"http://localhost:1@evil.example/", Origin{"http", "evil.example", 80, true}},
      {"localhost:8080/v1", Origin{"", "localhost", 8080, false}},
      {"  http://127.0.0.1:1234/v1/ ", Origin{"http", "127.0.0.1", 1234, false}},
      {"file:///etc/passwd", std::nullopt},  // no host
      {"http://", std::nullopt},
      {"http://::1", std::nullopt},
      {"http://[::1", std::nullopt},
      {"http://[::1]x", std::nullopt},
      {"http://h:65536", std::nullopt},
      {"http://h:8o", std::nullopt},
      {"1http://h", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(url::origin(r.text), r.want) << r.text;
}

TEST(Url, LoopbackMeansThisMachineAndNoUserPart) {
  const std::pair<const char*, bool> rows[] = {
      {"http://localhost:1@evil.example/", false},
      {"http://[::1]@evil.example/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"http://user@localhost/", false},
      {"http://LOCALHOST:8080/", true},
      {"http://[::1]:9/", true},
      {"http://127.255.0.9", true},
      {"http://128.0.0.1", false},
      {"http://[::ffff:127.0.0.1]", false},
      {"http://localhost.", false},
      {"not a url", false},
  };
  for (auto [text, want] : rows) EXPECT_EQ(url::is_loopback(text), want) << text;
}
