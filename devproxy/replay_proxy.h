#pragma once
// The development proxy: a plain server on 127.0.0.1 that answers the
// whole-turn provider's socket path ("…/ws/stt/assembly") and the second
// provider's shared path ("…/ws/stt") from a transcript script
// (ReplaySession), one session per connection, each playing the script from
// its start, and on the same port the proxy's spellcheck endpoints over
// kept-alive HTTP (proxy_http.h) and the sync-slice routes (sync_replay.h).
// The phone relay's socket is there too (remote_relay.h).
// An upgrade of a recognition path without an Authorization header is
// refused 401, as the speech cloud refuses one; a test may have the proxy
// accept it instead, close the connection unanswered or answer 500
// (`AnonymousUpgrade`).
// A body over 1 MiB (8 MiB for a slice) gets 413; an idle HTTP connection
// is closed after `http_idle`. It runs its loop
// on a thread of its own.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devproxy/app_endpoints.h"
#include "devproxy/cloud_logging_endpoints.h"
#include "devproxy/provider_routes.h"
#include "devproxy/remote_relay.h"
#include "devproxy/model_endpoints.h"
#include "devproxy/proxy_http.h"
#include "devproxy/scripted_faults.h"
#include "devproxy/dictionary_endpoints.h"
#include "devproxy/replay_script.h"
#include "devproxy/speech_stretches.h"
#include "devproxy/release_storage.h"
#include "devproxy/sync_replay.h"

namespace corvane::tools {

// One HTTP request the proxy answered.
struct ProxyHttpRequest {
  std::string method;
  std::string path;
  std::string authorization;  // the header, empty when none
  std::string body;
  int status = 0;  // 0: closed without a reply
  // Every header as the proxy received it, in order.
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// What the recognition paths do with an upgrade that carries no
// credentials.
enum class AnonymousUpgrade { refuse, accept, close, fail };

struct ReplayProxyOptions {
  std::shared_ptr<const ReplayScript> script;
  StretchOptions stretches = {};
  // 0 takes a free port.
  std::uint16_t port = 0;
  ProxyHttpOptions http = {};
  // The app's endpoints and the faults scripted per path; made when none.
  std::shared_ptr<AppEndpoints> app = {};
  std::shared_ptr<ScriptedFaults> faults = {};
  // The language-model stand-ins; made for the app account's token when none.
  std::shared_ptr<ModelEndpoints> models = {};
  std::chrono::milliseconds http_idle{10000};
  // The assembly route sheds every configuration with this sticky_s.
  std::optional<double> assembly_shed_sticky_s = std::nullopt;
  // The assembly route offers warm segments (one socket, press after press).
  bool warm_segments = false;
  // Every session's configuration asks for the turns' lifecycle rows.
  bool turn_lifecycle_telemetry = false;
  // Every log line, from the proxy's thread; none when empty.
  std::function<void(const std::string&)> log = {};
  // The sync-slice routes' settings reply, delays and failures.
  SyncSliceKnobs sync = {};
  // The phone relay; made for the app account's token when none.
  std::shared_ptr<RemoteRelay> relay = {};
  // The release storage the updater downloads from; none: its paths are not
  // served.
  std::shared_ptr<ReleaseStorage> storage = {};
  // The cloud-logging token and entries routes; none: not served.
  std::shared_ptr<CloudLoggingEndpoints> cloud_logging = {};
};

class ReplayProxy {
 public:
  // Binds the port; throws when it cannot.
  explicit ReplayProxy(ReplayProxyOptions options);
  // Stops the loop and joins its thread.
  ~ReplayProxy();
  ReplayProxy(const ReplayProxy&) = delete;
  ReplayProxy& operator=(const ReplayProxy&) = delete;

  int port() const;
  // "ws://127.0.0.1:<port>/v1/tarvik/dareduziv/ws/stt": the shared
  // recognition URL the engine is configured with.
  std::string url() const;
  // Connections whose session has ended (closed by either side).
  std::size_t finished_connections() const;
  // Waits (bounded) until at least `count` have ended.
  bool wait_finished(std::size_t count, std::chrono::milliseconds timeout) const;
  // Sockets accepted per route ("assembly", "mistral").
  const RouteCounts& routes() const;
  // "http://127.0.0.1:<port>": the proxy base URL for the HTTP endpoints.
  std::string http_url() const;
  // Every HTTP request answered so far, in order.
  std::vector<ProxyHttpRequest> http_requests() const;
  AppEndpoints& app() const;
  ScriptedFaults& faults() const;
  ModelEndpoints& models() const;
  RemoteRelay& relay() const;
  // "ws://127.0.0.1:<port>": the speech-cloud base address the relay's
  // path goes after.
  std::string socket_base_url() const;
  // The personal dictionary's routes.
  DictionaryEndpoints& dictionary() const;
  // From the next upgrade on; `refuse` at the start.
  void set_anonymous_upgrade(AnonymousUpgrade answer);
  // Recognition sockets opened from now on play `script` (the ones open go
  // on with theirs; the sync-slice routes keep the first script).
  void replace_script(std::shared_ptr<const ReplayScript> script);
  // Waits (bounded) until `pred` holds for the requests answered.
  bool wait_http(const std::function<bool(const std::vector<ProxyHttpRequest>&)>& pred,
                 std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace corvane::tools
