#include "app/engine_link/engine_port_probe.h"

#include "app/engine_link/link_handshake.h"

namespace app {

EnginePortProbe::EnginePortProbe(EngineClock& clock, LinkSocketFactory& sockets, ConnectedPort linkPort,
                                 TokenSource token)
    : clock_(clock), sockets_(sockets), link_port_(std::move(linkPort)), token_(std::move(token)) {}

QCoro::Task<ProbeAnswer> EnginePortProbe::answer(int port, std::chrono::milliseconds limit) {
  if (link_port_ && link_port_() == port) co_return ProbeAnswer::upgraded;
  std::shared_ptr<LinkSocket> socket = sockets_.create();
  auto opening = openWithin(clock_, *socket, port, token_ ? token_() : std::nullopt, limit);
  const HandshakeEnd end = co_await opening;
  if (!end.error) {
    socket->close();
    co_return ProbeAnswer::upgraded;
  }
  if (end.refusedStatus == 401 || end.refusedStatus == 403) co_return ProbeAnswer::refused;
  co_return ProbeAnswer::silent;
}

QCoro::Task<Outcome<Unit>> EnginePortProbe::probe(std::string, int port, std::chrono::milliseconds limit) {
  auto answering = answer(port, limit);
  const ProbeAnswer result = co_await answering;
  if (result == ProbeAnswer::upgraded) co_return Unit{};
  co_return makeFailure<EngineProcessFailure>("Port probe failed");
}

}  // namespace app
