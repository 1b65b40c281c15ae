#pragma once
// Opens a link socket and waits for the end of its handshake within a
// limit. A handshake that runs out of time is aborted, so that it never
// becomes the engine's client unheard.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/engine_link/engine_clock.h"
#include "app/engine_link/link_socket.h"

namespace app {

struct HandshakeEnd {
  // Empty when the socket is open.
  std::optional<std::string> error;
  std::optional<int> refusedStatus;
  bool timedOut = false;
};

// `socket` must outlive the wait; its events are the handshake's until it
// ends, and the caller sets its own afterwards.
QCoro::Task<HandshakeEnd> openWithin(EngineClock& clock, LinkSocket& socket, int port,
                                     const std::optional<base::Secret>& token, std::chrono::milliseconds limit);

}  // namespace app
