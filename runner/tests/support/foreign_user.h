#pragma once
// Sockets of a second local user, for the tests of what another user on the
// same machine can do to the desktop program's loopback servers. A process
// of that user (started through setpriv, which only root may do) makes the
// sockets and hands their descriptors over; the kernel keeps their owner, so
// the server sees another user's peer while the test drives the socket.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace runner::testing {

class ForeignUser {
 public:
  // nobody's uid.
  static constexpr uid_t kUid = 65534;

  // Why the tests cannot act as the second user here; none when they can.
  static std::optional<std::string> Unavailable();
  // `count` connections to 127.0.0.1:`port`, made by the second user; empty
  // when they could not be made.
  static std::vector<int> Connect(int port, int count);
  // A listening socket of the second user's on 127.0.0.1:`port` (0: a free
  // one); -1 when it could not be made.
  static int Listen(int port);
};

// The port a socket is bound to; 0 when unknown.
int BoundPort(int descriptor);

}  // namespace runner::testing
