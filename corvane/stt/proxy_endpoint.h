#pragma once
// Where a recognition client connects: the socket URL built from the
// configured proxy URL and the client's endpoint path, and whether that URL
// may be opened at all.
//
// Audio and the user's token go over this socket, so only two forms are
// opened: "wss" (always with certificate and host-name checks) and plain
// "ws" to a loopback address (a proxy on the same machine, and the tests'
// fake). The scheme is matched without regard to case, as URLs allow.
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.h"
#include "corvane/records/models.h"

namespace corvane {

// The socket path of the shared recognition URL.
inline constexpr std::string_view STT_DEFAULT_ENDPOINT_PATH = "/ws/stt";

// `configured_url` with a trailing "/ws/stt" (exact, case-sensitive) replaced
// by `endpoint_path`; a URL without that ending keeps its whole text and
// gets the path appended.
std::string proxy_socket_url(std::string_view configured_url, std::string_view endpoint_path);

// A connection can be attempted only with both a URL and a token.
bool proxy_configured(std::string_view configured_url, const base::Secret& auth_token);

struct ProxyEndpoint {
  bool tls = true;
  std::string host;    // without the brackets of an IPv6 literal
  std::string port;    // "443" or "80" when the URL names none
  std::string target;  // path and query, "/" when empty
};

// The parts of a socket URL, or none when it may not be opened: a scheme
// other than wss or ws, ws to a host that is not a loopback address, no host
// or a malformed port. User information in the authority is refused too:
// the token travels only in the Authorization header. Loopback means a
// literal loopback address or "localhost", without name resolution.
std::optional<ProxyEndpoint> parse_proxy_endpoint(std::string_view url);

// Why a run may not connect at all, as its one terminal failure: code
// "stt_not_configured", reason "missing_url_or_token" or "unsupported_url",
// not retryable, no attempts. None when the socket URL may be opened. The
// detail never holds the URL's query or the token.
std::optional<SttFailure> proxy_not_configured(std::string_view socket_url, const base::Secret& auth_token);

}  // namespace corvane
