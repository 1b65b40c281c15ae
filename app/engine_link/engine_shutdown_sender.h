#pragma once
// The engine stop command and its fresh-socket sender: open a link to the
// port within 2 s, write the command, close, and wait at most 2 s for the
// close before dropping the socket.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/engine_link/engine_clock.h"
#include "app/engine_link/link_socket.h"

namespace app {

// {"type":"engine.shutdown"}
inline constexpr std::string_view kEngineShutdownCommand = R"({"type":"engine.shutdown"})";

class EngineShutdownSender {
 public:
  static constexpr std::chrono::milliseconds kOpenLimit{2000};
  static constexpr std::chrono::milliseconds kCloseLimit{2000};
  using TokenSource = std::function<std::optional<base::Secret>()>;

  EngineShutdownSender(EngineClock& clock, LinkSocketFactory& sockets, TokenSource token)
      : clock_(clock), sockets_(sockets), token_(std::move(token)) {}
  virtual ~EngineShutdownSender() = default;

  // Failure: "Shutdown command failed: <error>".
  virtual QCoro::Task<Outcome<Unit>> sendShutdown(int port);

 private:
  EngineClock& clock_;
  LinkSocketFactory& sockets_;
  TokenSource token_;
};

}  // namespace app
