/*
 * Builds the socket URL and decides whether it may be opened. proxy_not_configured() runs both
 * checks, first that URL and token are present, then that the URL parses into a permitted
 * endpoint, and reports the first that fails.
 */
#include "corvane/stt/proxy_endpoint.h"

#include "base/url_parts.h"

namespace corvane {

std::string proxy_socket_url(std::string_view configured_url, std::string_view endpoint_path) {
  std::string_view base = configured_url;
  // Only the view is shortened. A configured path "/ws/stt" with the endpoint path "/ws/other"
  // gives "/ws/other", not both joined.
  if (base.ends_with(STT_DEFAULT_ENDPOINT_PATH)) base.remove_suffix(STT_DEFAULT_ENDPOINT_PATH.size());
  std::string url(base);
  url += endpoint_path;
  return url;
}

bool proxy_configured(std::string_view configured_url, const base::Secret& auth_token) {
  return !configured_url.empty() && !auth_token.empty();
}

std::optional<ProxyEndpoint> parse_proxy_endpoint(std::string_view url) {
  const auto parts = base::parse_url_parts(url);
  if (!parts || (parts->scheme != "wss" && parts->scheme != "ws")) return std::nullopt;
  ProxyEndpoint endpoint;
  endpoint.tls = parts->scheme == "wss";
  if (!endpoint.tls && !base::is_loopback_host(parts->host)) return std::nullopt;
  endpoint.host = parts->host;
  endpoint.port = parts->port ? std::to_string(*parts->port) : std::string(endpoint.tls ? "443" : "80");
  endpoint.target = parts->target;
  return endpoint;
}

// An empty result means success here, the reverse of parse_proxy_endpoint().
std::optional<SttFailure> proxy_not_configured(std::string_view socket_url, const base::Secret& auth_token) {
  SttFailure failure;
  failure.code = "stt_not_configured";
  failure.retryable = false;
  // Tested first, so an empty URL is reported as missing and not as unsupported.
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
