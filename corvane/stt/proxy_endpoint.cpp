#include "corvane/stt/proxy_endpoint.h"

#include <algorithm>
#include <cctype>

#include <boost/asio/ip/address.hpp>

namespace corvane {

namespace {
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool valid_port(std::string_view port) {
  if (port.empty() || port.size() > 5) return false;
  if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) return false;
  const int value = std::stoi(std::string(port));
  return value > 0 && value <= 65535;
}
bool is_loopback_host(std::string_view host) {
  if (lower_ascii(host) == "localhost") return true;
  boost::system::error_code error;
  const auto address = boost::asio::ip::make_address(std::string(host), error);
  return !error && address.is_loopback();
}
}  // namespace

std::string proxy_socket_url(std::string_view configured_url, std::string_view endpoint_path) {
  std::string_view base = configured_url;
  if (base.ends_with(STT_DEFAULT_ENDPOINT_PATH)) base.remove_suffix(STT_DEFAULT_ENDPOINT_PATH.size());
  std::string url(base);
  url += endpoint_path;
  return url;
}

bool proxy_configured(std::string_view configured_url, const base::Secret& auth_token) {
  return !configured_url.empty() && !auth_token.empty();
}

std::optional<ProxyEndpoint> parse_proxy_endpoint(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  const std::string scheme = lower_ascii(url.substr(0, scheme_end));
  ProxyEndpoint endpoint;
  if (scheme == "wss") {
    endpoint.tls = true;
  } else if (scheme == "ws") {
    endpoint.tls = false;
  } else {
    return std::nullopt;
  }
  std::string_view rest = url.substr(scheme_end + 3);
  const std::size_t authority_end = rest.find_first_of("/?#");
  const std::string_view authority = rest.substr(0, authority_end);
  std::string target = authority_end == std::string_view::npos ? std::string() : std::string(rest.substr(authority_end));
  if (const std::size_t fragment = target.find('#'); fragment != std::string::npos) target.erase(fragment);
  if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view host = authority;
  std::string_view port;
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      if (!valid_port(port)) return std::nullopt;
    }
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (!valid_port(port)) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  if (!endpoint.tls && !is_loopback_host(host)) return std::nullopt;

  endpoint.host = std::string(host);
  endpoint.port = port.empty() ? std::string(endpoint.tls ? "443" : "80") : std::string(port);
  endpoint.target = target.empty() || target.front() == '?' ? "/" + target : std::move(target);
  return endpoint;
}

std::optional<SttFailure> proxy_not_configured(std::string_view socket_url, const base::Secret& auth_token) {
  SttFailure failure;
  failure.code = "stt_not_configured";
  failure.retryable = false;
  if (!proxy_configured(socket_url, auth_token)) {
    failure.reason = "missing_url_or_token";
    failure.detail = "no vestrel proxy URL or auth token";
    return failure;
  }
  if (parse_proxy_endpoint(socket_url)) return std::nullopt;
  failure.reason = "unsupported_url";
  failure.detail = "the proxy URL must use wss, or ws to a loopback address";
  return failure;
}

}  // namespace corvane
