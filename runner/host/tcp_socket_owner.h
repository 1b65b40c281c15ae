#pragma once
// Who owns a TCP socket of this machine's network namespace. A loopback
// connection carries no credentials of its own (unlike a Unix-domain socket),
// but the kernel knows the user who made each socket: its socket
// diagnostics (sock_diag's inet_diag answer over netlink) report it.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace runner {

// An IPv4 address (host order) and port.
struct TcpEndpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// The owner of the TCP socket whose own end is `own` and whose peer is
// `peer`: for a connection accepted here, pass the peer's address as `own`
// and this end as `peer` to learn who connected. None when no such socket
// lives (it closed; a closed socket's remains own nothing) or the kernel did
// not answer.
std::optional<uid_t> TcpSocketOwner(TcpEndpoint own, TcpEndpoint peer);

// The owners of the TCP sockets, IPv4 and IPv6, whose own port is `port`
// (a listener first, when one is there), as many as there are sockets;
// empty when none is found or the kernel did not answer.
std::vector<uid_t> TcpPortOwners(std::uint16_t port);

}  // namespace runner
