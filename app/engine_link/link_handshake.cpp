#include "app/engine_link/link_handshake.h"

#include "app/engine_link/connect_errors.h"
#include "app/engine_link/one_shot.h"

namespace app {

QCoro::Task<HandshakeEnd> openWithin(EngineClock& clock, LinkSocket& socket, int port,
                                     const std::optional<base::Secret>& token, std::chrono::milliseconds limit) {
  OneShot<HandshakeEnd> end;
  LinkSocketEvents events;
  events.opened = [end] { end.set(HandshakeEnd{}); };
  events.error = [end](const std::string& error, std::optional<int> status) {
    end.set(HandshakeEnd{.error = error, .refusedStatus = status, .timedOut = false});
  };
  events.closed = [end](std::optional<int>, const std::string& reason) {
    end.set(HandshakeEnd{.error = "closed during the handshake: " + reason, .refusedStatus = {}, .timedOut = false});
  };
  socket.setEvents(std::move(events));
  const int seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
  TimerHandle timer = clock.after(limit, [end, seconds] {
    end.set(HandshakeEnd{.error = connectTimeoutError(seconds), .refusedStatus = {}, .timedOut = true});
  });
  socket.open(port, token);
  auto waiter = end.wait();
  HandshakeEnd result = co_await waiter;
  timer.cancel();
  if (result.error) socket.abort();
  co_return result;
}

}  // namespace app
