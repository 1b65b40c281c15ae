/*
 * Checks how the proxy's configured URL and token become a socket address, or a refusal before any
 * connection is tried. The tests follow the steps in turn: choosing the socket path, asking
 * whether both settings are present, splitting the URL into TLS flag, host, port and target, and
 * reporting an unusable setup as a failure. Everything here works on plain values; no socket is
 * opened.
 */
#include "corvane/stt/proxy_endpoint.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane {
namespace {

TEST(ProxyEndpoint, SocketUrlReplacesOnlyTheExactSharedEnding) {
  struct Case {
    std::string_view configured;
    std::string_view path;
    std::string_view expected;
  };
  // A configured URL that already ends in the shared "/ws/stt" has that ending replaced, so asking
  // for "/ws/stt/assembly" does not double it. The match is case-sensitive: "/WS/STT" is left in
  // place and the path is appended after it.
  const std::array cases{
      Case{"wss://p.example/v1/tarvik/dareduziv/ws/stt", "/ws/stt", "wss://p.example/v1/tarvik/dareduziv/ws/stt"},
      Case{"wss://p.example/v1/tarvik/dareduziv/ws/stt", "/ws/stt/assembly",
           "wss://p.example/v1/tarvik/dareduziv/ws/stt/assembly"},
      Case{"wss://p.example/v1/WS/STT", "/ws/stt", "wss://p.example/v1/WS/STT/ws/stt"},
      Case{"wss://p.example/v1", "/ws/stt/assembly", "wss://p.example/v1/ws/stt/assembly"},
  };
  for (const Case& c : cases) EXPECT_EQ(proxy_socket_url(c.configured, c.path), c.expected) << c.configured;
}

TEST(ProxyEndpoint, ConfiguredNeedsBothUrlAndToken) {
  EXPECT_TRUE(proxy_configured("wss://p", base::Secret("jwt")));
  EXPECT_FALSE(proxy_configured("wss://p", base::Secret()));
  EXPECT_FALSE(proxy_configured("", base::Secret("jwt")));
}

TEST(ProxyEndpoint, OnlyVerifiedTlsOrLoopbackPlainSocketsOpen) {
  struct Case {
    std::string_view url;
    std::optional<ProxyEndpoint> expected;
  };
  const std::array cases{
      Case{"wss://p.example/v1/ws/stt", ProxyEndpoint{true, "p.example", "443", "/v1/ws/stt"}},
      Case{"WSS://p.example:8443/ws/stt?x=1", ProxyEndpoint{true, "p.example", "8443", "/ws/stt?x=1"}},
      Case{"ws://127.0.0.1:9000/ws/stt", ProxyEndpoint{false, "127.0.0.1", "9000", "/ws/stt"}},
      Case{"Ws://[::1]:9000/ws/stt", ProxyEndpoint{false, "::1", "9000", "/ws/stt"}},
      Case{"ws://localhost", ProxyEndpoint{false, "localhost", "80", "/"}},
      Case{"ws://LocalHost:81#frag", ProxyEndpoint{false, "LocalHost", "81", "/"}},
      Case{"ws://127.3.2.1/a", ProxyEndpoint{false, "127.3.2.1", "80", "/a"}},
      Case{"ws://localhost.example/ws/stt", std::nullopt},
      Case{"ws://[::2]/ws/stt", std::nullopt},
      Case{"ws://128.0.0.1/ws/stt", std::nullopt},
      Case{"wss://p.example?q", ProxyEndpoint{true, "p.example", "443", "/?q"}},
      // Plain sockets to anything but this machine would carry the token in clear.
      Case{"ws://p.example/ws/stt", std::nullopt},
      Case{"ws://10.0.0.1/ws/stt", std::nullopt},
      Case{"http://127.0.0.1/ws/stt", std::nullopt},
      Case{"https://p.example/ws/stt", std::nullopt},
      Case{"p.example/ws/stt", std::nullopt},
      Case{"wss:///ws/stt", std::nullopt},
      Case{"wss://user:pw@p.example/ws/stt", std::nullopt},
      Case{"wss://p.example:0/ws/stt", std::nullopt},
      Case{"wss://p.example:99999/ws/stt", std::nullopt},
      Case{"wss://p.example:https/ws/stt", std::nullopt},
      Case{"wss://[::1/ws/stt", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_proxy_endpoint(c.url);
    // This must stay an ASSERT: the field checks below dereference c.expected, which is empty for
    // refused URLs.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.url;
    if (!parsed) continue;
    EXPECT_EQ(parsed->tls, c.expected->tls) << c.url;
    EXPECT_EQ(parsed->host, c.expected->host) << c.url;
    EXPECT_EQ(parsed->port, c.expected->port) << c.url;
    EXPECT_EQ(parsed->target, c.expected->target) << c.url;
  }
}

TEST(ProxyEndpoint, AnUnusableProxyIsOneTerminalNotConfiguredFailure) {
  struct Case {
    std::string_view url;
    std::string token;
    std::optional<std::string> reason;
  };
  // An absent URL or token is reported as missing; "unsupported_url" is left for a URL that is
  // present but cannot be used.
  const std::array cases{
      Case{"wss://p.example/ws/stt", "jwt", std::nullopt},
      Case{"ws://127.0.0.1:9/ws/stt", "jwt", std::nullopt},
      Case{"", "jwt", "missing_url_or_token"},
      Case{"wss://p.example/ws/stt", "", "missing_url_or_token"},
      Case{"ws://p.example/ws/stt", "jwt", "unsupported_url"},
      Case{"ftp://p.example/ws/stt", "jwt", "unsupported_url"},
  };
  for (const Case& c : cases) {
    const auto failure = proxy_not_configured(c.url, base::Secret(c.token));
    ASSERT_EQ(failure.has_value(), c.reason.has_value()) << c.url;
    // No failure means the setup is usable, and the row has nothing more to compare.
    if (!failure) continue;
    EXPECT_EQ(failure->code, "stt_not_configured");
    EXPECT_EQ(failure->reason, *c.reason);
    EXPECT_FALSE(failure->retryable);
    // Zero attempts, because the refusal comes before any connection.
    EXPECT_EQ(failure->attempts, 0);
    // The detail text must not repeat the token, which is "jwt" in the rows with an unsupported
    // URL.
    EXPECT_EQ(failure->detail.find("jwt"), std::string::npos);
  }
}

}  // namespace
}  // namespace corvane
