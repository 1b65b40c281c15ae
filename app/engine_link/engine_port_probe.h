#pragma once
// EnginePortProbe: does an engine answer on a loopback port? A probe opens
// a WebSocket within its limit and closes it again. While the module's own
// link is connected to that port, the probe pings over the link instead and
// counts the engine as answering only when the pong comes within the limit:
// the engine keeps one client, so a probe's handshake would evict the link
// for good, and a stopped engine keeps the link's connection open.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/engine_link/engine_clock.h"
#include "app/engine_link/link_socket.h"

namespace app {

class CorvaneClient;

enum class ProbeAnswer {
  // The upgrade went through.
  upgraded,
  // An engine answered but refused the handshake (401 without the right
  // token, 403 for an origin).
  refused,
  // Nothing answered within the limit.
  silent,
};

class EnginePortProbe {
 public:
  static constexpr std::chrono::milliseconds kDefaultLimit{1000};
  // The module's own link, once there is one.
  using OwnLink = std::function<CorvaneClient*()>;
  using TokenSource = std::function<std::optional<base::Secret>()>;

  EnginePortProbe(EngineClock& clock, LinkSocketFactory& sockets, OwnLink link, TokenSource token);

  // Done when the upgrade went through; else "Port probe failed".
  QCoro::Task<Outcome<Unit>> probe(std::string host, int port, std::chrono::milliseconds limit = kDefaultLimit);
  QCoro::Task<ProbeAnswer> answer(int port, std::chrono::milliseconds limit = kDefaultLimit);

 private:
  EngineClock& clock_;
  LinkSocketFactory& sockets_;
  OwnLink link_;
  TokenSource token_;
};

}  // namespace app
