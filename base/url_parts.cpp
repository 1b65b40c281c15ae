/*
 * Splits an absolute URL into its parts by plain text search, and recognises hosts that mean the
 * local machine. The parser cuts off the scheme, then the fragment, then separates authority from
 * target and finally host from port, returning nothing when a required part is missing or
 * malformed. Percent escapes are not decoded, and the host keeps its letter case.
 */
#include "base/url_parts.h"

#include <boost/asio/ip/address.hpp>

namespace base {

namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // Five digits keep the sum at 99999 or less before the range test. Leading zeros count towards
  // the limit: "00080" is 80, "000080" is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<UrlParts> parse_url_parts(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  UrlParts parts;
  parts.scheme = ascii_lower(url.substr(0, scheme_end));
  std::string_view rest = url.substr(scheme_end + 3);
  // The fragment goes first, otherwise "h#a/b" would yield "h#a" as its authority.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  const auto authority_end = rest.find_first_of("/?");
  const std::string_view authority = rest.substr(0, authority_end);
  std::string target = authority_end == std::string_view::npos ? std::string() : std::string(rest.substr(authority_end));
  if (target.empty() || target.front() == '?') target.insert(target.begin(), '/');
  parts.target = std::move(target);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host = authority;
  std::optional<std::string_view> port;
  // An IPv6 literal contains colons itself, so brackets are handled before any search for a port:
  // "[::1]:8080" gives host "::1" and port "8080".
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  // A colon with nothing after it sets an empty port, which parse_port refuses, so "h:" is not
  // read as a URL without a port.
  if (port) {
    parts.port = parse_port(*port);
    if (!parts.port) return std::nullopt;
  }
  parts.host = std::string(host);
  return parts;
}

bool is_loopback_host(std::string_view host) {
  if (ascii_lower(host) == "localhost") return true;
  // With an error code, make_address reports a host name as a failure instead of throwing. An IPv6
  // address is expected without brackets, as UrlParts holds it.
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(std::string(host), ec);
  return !ec && address.is_loopback();
}

}  // namespace base
