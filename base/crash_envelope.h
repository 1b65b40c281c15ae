#pragma once
// The crash-report wire: the endpoint a DSN names, the authentication
// header, one event in an envelope of bounded size, and the back-off a
// reply asks for. Pure; no input or output.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "base/secret.h"

namespace base {

inline constexpr std::size_t MAX_ENVELOPE_BYTES = 200 * 1024;
// The wait a 429 without a usable header imposes.
inline constexpr double DEFAULT_RATE_LIMIT_S = 60.0;
// The longest wait a reply can impose: a larger one (1e30 s) is this.
inline constexpr double MAX_RATE_LIMIT_S = 24.0 * 60.0 * 60.0;

// "<scheme>://<key>[:<secret>]@<host>[:<port>][/<path>]/<project>". The
// key is a setting: it only ever travels in the authentication header.
struct CrashDsn {
  bool tls = true;
  std::string host = {};
  std::uint16_t port = 443;
  std::string path_prefix = {};  // "" or "/path" before the project
  std::string project = {};
  Secret key = {};

  // "/<path>/api/<project>/envelope/"
  std::string envelope_target() const;
  // "Sentry sentry_version=7, sentry_client=<client>, sentry_key=<key>",
  // `client` naming the sender ("corvane/1").
  std::string auth_header(std::string_view client) const;
};

// Absent when the text is no DSN: another scheme, no key, no host, no
// numeric project, a bad port, or plain http to anything but a loopback
// address.
std::optional<CrashDsn> parse_dsn(std::string_view dsn);

// The envelope of one event: its header line, the item header and the
// event. When the whole would exceed `max_bytes`, the oldest breadcrumbs
// are cut first; absent when even without breadcrumbs it would.
std::optional<std::string> build_envelope(const Json& event, std::size_t max_bytes = MAX_ENVELOPE_BYTES);

// How long to send nothing after a reply: the longest limit of
// "X-Sentry-Rate-Limits" that covers error events (no categories, or
// "error" among them), else for a 429 "Retry-After" in seconds, else 60 s
// for a 429; absent when the reply asks for no pause. Never longer than
// MAX_RATE_LIMIT_S.
std::optional<double> rate_limit_pause_s(unsigned status, std::string_view retry_after,
                                         std::string_view rate_limits);

}  // namespace base
