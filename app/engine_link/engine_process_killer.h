#pragma once
// Ends engine processes: the tree of the engine child (its own process
// group) and a stale engine of this user listening on the loopback port.
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/failures/failures.h"

namespace app {

// The processes of the current user that listen on the port, as the clean-up
// found them: the engines it killed, and the others it left alone, each as
// "pid <n> (<executable>)".
struct PortListeners {
  int killed = 0;
  std::vector<std::string> leftAlone;
};

class EngineProcessKiller {
 public:
  virtual ~EngineProcessKiller() = default;
  // SIGKILL to the process group the child leads; a group already gone is
  // success.
  virtual Outcome<Unit> killTree(long pid);
  // SIGKILL to the processes of the current user that listen on
  // 127.0.0.1:<port> and run one of `engines` (found through /proc); any
  // other program there, whatever it answers, is left alone.
  virtual Outcome<PortListeners> killEnginesListeningOn(int port, const std::vector<std::filesystem::path>& engines);
};

// The executable a process runs, as /proc shows it ("(deleted)" dropped: an
// engine whose file was replaced since it started is still that engine);
// empty when it cannot be read.
std::filesystem::path processExecutable(long pid);

}  // namespace app
