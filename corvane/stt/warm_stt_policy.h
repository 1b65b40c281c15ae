#pragma once
// Whether a push-to-talk press may stream on the socket an earlier press
// left open: the digest of the configuration a socket was opened with, a
// snapshot of the pooled socket and the pure decision over both.
#include <optional>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "base/secret.h"

namespace corvane {

// Why a press does or does not stream on the pooled socket, in the order
// the decision tests them.
inline constexpr std::string_view REUSE_REUSED = "reused";
inline constexpr std::string_view REUSE_NO_SOCKET = "no_socket";
inline constexpr std::string_view REUSE_CLOSED = "closed";
inline constexpr std::string_view REUSE_SERVER_DECLINED = "server_declined";
inline constexpr std::string_view REUSE_BUSY = "busy";
inline constexpr std::string_view REUSE_UNCLEAN = "unclean_segment";
inline constexpr std::string_view REUSE_IDLE_EXPIRED = "idle_expired";
inline constexpr std::string_view REUSE_CONFIG_CHANGED = "config_changed";
// A reused socket failed at hand-over and a fresh one replaced it; the
// facade records it, the decision never returns it.
inline constexpr std::string_view REUSE_FAILED = "reuse_failed";

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

// A digest of a connect-time configuration frame that ignores the press's
// own id: the frame without its top-level "session_id", written as compact
// canonical JSON, hashed with SHA-256. A nested "session_id" counts.
std::string config_fingerprint(const base::Json& config_frame);

// What a pooled socket is matched on: the configuration and the bearer
// token it authenticated with, so that a press after a sign-in as another
// user never streams on the previous user's socket. Only a digest of the
// token enters it, and it is never logged.
std::string press_fingerprint(const base::Json& config_frame, const base::Secret& auth_token);

// What the reuse decision knows of the pooled socket.
struct WarmSocketState {
  bool alive = false;          // its run task exists and has not finished
  bool warm = false;           // the proxy confirmed warm segments on the live socket
  bool idle = false;           // between presses: open, no audio, no stop pending
  bool ended_cleanly = false;  // the last press ended on the proxy's segment_done
  std::optional<double> idle_since = {};  // clock seconds of the last idle mark
  std::string fingerprint = {};

  bool operator==(const WarmSocketState&) const = default;
};

struct WarmReusePolicy {
  // Bounds the upstream session time billed while a socket sits idle and
  // stays under the proxy's 30 s idle cap, so the engine, not the server,
  // normally closes an idle socket.
  double idle_window_s = 15.0;

  // "reused", or the first reason the socket cannot be reused. Pure.
  std::string_view decide(const std::optional<WarmSocketState>& state, std::string_view fingerprint,
                          double now_s) const;
};

}  // namespace corvane
