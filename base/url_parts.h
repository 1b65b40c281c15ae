#pragma once
// The parts of an absolute URL that the network clients need (the engine's
// recording upload and recognition socket, the crash-report DSN), read one
// way for all.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

struct UrlParts {
  std::string scheme = {};                 // lower-cased
  std::string host = {};                   // without the brackets of an IPv6 literal
  std::optional<std::uint16_t> port = {};  // absent when the URL names none
  std::string target = "/";                // path and query, without the fragment

  bool operator==(const UrlParts&) const = default;
};

// "scheme://authority/target", or none when the URL has no scheme or host,
// carries user information (a credential must not travel in a URL), or names
// a port that is not 1 to 65535. The scheme is not judged here.
std::optional<UrlParts> parse_url_parts(std::string_view url);

// "localhost", or an IPv4/IPv6 loopback address; no name resolution.
bool is_loopback_host(std::string_view host);

}  // namespace base
