#pragma once
// Ends engine processes: the tree of the engine child (its own process
// group) and a stale engine of this user listening on the loopback port.
#include <string>

#include "app/core/failures/failures.h"

namespace app {

class EngineProcessKiller {
 public:
  virtual ~EngineProcessKiller() = default;
  // SIGKILL to the process group the child leads; a group already gone is
  // success.
  virtual Outcome<Unit> killTree(long pid);
  // SIGKILL to the processes of the current user that listen on
  // 127.0.0.1:<port>, found through /proc; their number.
  virtual Outcome<int> killListenersOn(int port);
};

}  // namespace app
