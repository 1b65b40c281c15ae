#pragma once
// The test-automation routes of the update flow under "/testcmd/update/":
// "state" reads the whole update state back; "resolve" scripts the next
// backend decision and runs a check with it; "install" and "retry" act on
// what the check left; "idle" and "no-dictation" script the relaunch
// decision's readings of the user's rest (a test-mode run's scripted
// clocks); "drop-next-close" has the next window close swallowed (its close
// hook); "quit" answers and then, 1 s later, asks the app to quit.
#include <chrono>
#include <functional>
#include <optional>

#include "app/engine_link/engine_process_state.h"
#include "app/store/records/update_flow_records.h"
#include "base/json_fwd.h"

namespace app {

class AppExit;
class CloseDropHook;
class DetachedTasks;
class InstallVersionReader;
class LoggingService;
class ScriptedIdleClock;
class ScriptedNoDareduzivClock;
class ScriptedResolveRepository;
class Scheduler;
class TestModeServer;
class UpdateWorld;

struct TestModeUpdateRouteDeps {
  // None before the shell is built or outside a test-mode run.
  std::function<CloseDropHook*()> closeHook;
  std::function<AppExit*()> exit;
  std::function<LoggingService*()> logging;
  // The relaunch decision's scripted readings; none outside a test-mode
  // run.
  std::function<ScriptedIdleClock*()> idleClock = [] { return nullptr; };
  std::function<ScriptedNoDareduzivClock*()> noDareduzivClock = [] { return nullptr; };
  // The update client (its service, flow, coordinator and relaunch
  // scheduler) and the resolve the app's checks ask; none before the home
  // shell built them, the resolve none outside a test-mode run.
  std::function<UpdateWorld*()> updates = [] { return nullptr; };
  std::function<ScriptedResolveRepository*()> resolver = [] { return nullptr; };
  // What the home screen's update banner shows (none: no banner).
  std::function<std::optional<HomeUpdateBannerModel>()> banner = [] { return std::nullopt; };
  // The reader of the installation's versions (none: none yet).
  std::function<const InstallVersionReader*()> versions = [] { return nullptr; };
  // The engine child's state (none without one).
  std::function<std::optional<EngineProcessState>()> engine = [] { return std::nullopt; };
  int processId = 0;
  Scheduler& scheduler;
  DetachedTasks& tasks;
};

// The wait between the quit route's reply and the quit, and between the
// install route's reply and the quit or relaunch it starts.
inline constexpr std::chrono::milliseconds kTestModeQuitDelay{1000};

// The update flow's state as the routes report it.
base::Json updateFlowJson(const UpdateFlowState& state);

void addUpdateRoutes(TestModeServer& server, TestModeUpdateRouteDeps deps);

}  // namespace app
