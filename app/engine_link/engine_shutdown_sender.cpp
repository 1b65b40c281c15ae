#include "app/engine_link/engine_shutdown_sender.h"

#include <memory>

#include "app/engine_link/link_handshake.h"
#include "app/engine_link/one_shot.h"

namespace app {

QCoro::Task<Outcome<Unit>> EngineShutdownSender::sendShutdown(int port) {
  std::shared_ptr<LinkSocket> socket = sockets_.create();
  auto opening = openWithin(clock_, *socket, port, token_ ? token_() : std::nullopt, kOpenLimit);
  const HandshakeEnd end = co_await opening;
  if (end.error) co_return makeFailure<EngineProcessFailure>("Shutdown command failed: " + *end.error);
  if (const std::optional<std::string> error = socket->sendText(std::string(kEngineShutdownCommand))) {
    socket->abort();
    co_return makeFailure<EngineProcessFailure>("Shutdown command failed: " + *error);
  }
  OneShot<bool> closed;
  LinkSocketEvents events;
  events.closed = [closed](std::optional<int>, const std::string&) { closed.set(true); };
  events.error = [](const std::string&, std::optional<int>) {};
  socket->setEvents(std::move(events));
  TimerHandle timer = clock_.after(kCloseLimit, [closed] { closed.set(false); });
  socket->close();
  auto waiter = closed.wait();
  const bool closedInTime = co_await waiter;
  timer.cancel();
  // A close that did not finish in time ends here; the command went out.
  if (!closedInTime) socket->abort();
  co_return Unit{};
}

}  // namespace app
