#pragma once
// The test-automation routes of the quit handshake under "/testcmd/update/":
// "drop-next-close" has the next window close swallowed (a test-mode run's
// close hook), "quit" answers and then, 1 s later, asks the app to quit.
#include <chrono>
#include <functional>

namespace app {

class AppExit;
class CloseDropHook;
class DetachedTasks;
class LoggingService;
class Scheduler;
class TestModeServer;

struct TestModeUpdateRouteDeps {
  // None before the shell is built or outside a test-mode run.
  std::function<CloseDropHook*()> closeHook;
  std::function<AppExit*()> exit;
  std::function<LoggingService*()> logging;
  Scheduler& scheduler;
  DetachedTasks& tasks;
};

// The wait between the quit route's reply and the quit.
inline constexpr std::chrono::milliseconds kTestModeQuitDelay{1000};

void addUpdateRoutes(TestModeServer& server, TestModeUpdateRouteDeps deps);

}  // namespace app
