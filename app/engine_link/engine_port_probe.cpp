/*
 * Finds out whether an engine answers on a port, by a ping over the app's own connected link or
 * else by a short-lived handshake. probe() reduces the three answers of answer() to success or
 * failure, so a refused handshake fails it just as silence does.
 */
#include "app/engine_link/engine_port_probe.h"

#include "app/engine_link/corvane_client.h"
#include "app/engine_link/link_handshake.h"

namespace app {

EnginePortProbe::EnginePortProbe(EngineClock& clock, LinkSocketFactory& sockets, OwnLink link, TokenSource token)
    : clock_(clock), sockets_(sockets), link_(std::move(link)), token_(std::move(token)) {}

QCoro::Task<ProbeAnswer> EnginePortProbe::answer(int port, std::chrono::milliseconds limit) {
  // A missing link, or one connected to another port, falls through to the handshake.
  if (CorvaneClient* link = link_ ? link_() : nullptr; link != nullptr && link->connectedPort() == port) {
    auto pinging = link->answersPing(limit);
    const bool answered = co_await pinging;
    co_return answered ? ProbeAnswer::upgraded : ProbeAnswer::silent;
  }
  std::shared_ptr<LinkSocket> socket = sockets_.create();
  // The token is fetched for each attempt, so a probe after a relaunch presents the current one.
  auto opening = openWithin(clock_, *socket, port, token_ ? token_() : std::nullopt, limit);
  const HandshakeEnd end = co_await opening;
  if (!end.error) {
    socket->close();
    co_return ProbeAnswer::upgraded;
  }
  if (end.refusedStatus == 401 || end.refusedStatus == 403) co_return ProbeAnswer::refused;
  co_return ProbeAnswer::silent;
}

// The host is ignored; only the port reaches answer().
QCoro::Task<Outcome<Unit>> EnginePortProbe::probe(std::string, int port, std::chrono::milliseconds limit) {
  auto answering = answer(port, limit);
  const ProbeAnswer result = co_await answering;
  if (result == ProbeAnswer::upgraded) co_return Unit{};
  co_return makeFailure<EngineProcessFailure>("Port probe failed");
}

}  // namespace app
