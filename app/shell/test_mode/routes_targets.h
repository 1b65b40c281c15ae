#pragma once
// The test-automation routes of the MEDITECH bridge on this desktop:
// "POST /testcmd/meditech_initialize" initialises the extension's speech
// interface and takes its focused control as focused, and
// "POST /testcmd/meditech_read" reads that control's text and selection.
// Both report an absent bridge, control or read in a 200 reply. After the
// extension connects again the resync does what the first route does, so
// a test need not wait for the extension's own focus report.
// "GET /testcmd/mode" tells where dictation goes now, the bridge's flags
// and the engine child's status, port and process id.
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/engine_link/engine_process_state.h"
#include "app/store/enums/injection_enums.h"
#include "app/targets/meditech/broadcast.h"

namespace app {

class DetachedTasks;
class Scheduler;
class TestModeServer;

namespace meditech {
class MeditechBridgeBase;
}

struct TestModeTargetRouteDeps {
  // The local MEDITECH bridge, looked up at each use; none before the
  // targets exist.
  std::function<meditech::MeditechBridgeBase*()> meditech;
  Scheduler& scheduler;
  DetachedTasks& tasks;
  // Console lines ("[TestMode] ...").
  std::function<void(std::string_view)> print;
  // The dictation target's mode and the engine child's state; none while
  // they do not exist.
  std::function<std::optional<TextAutomationMode>()> mode = [] { return std::nullopt; };
  std::function<std::optional<EngineProcessState>()> engine = [] { return std::nullopt; };
};

// The wait after a reconnect before the resync asks the extension.
inline constexpr std::chrono::milliseconds kMeditechResyncDelay{400};

void addTargetRoutes(TestModeServer& server, TestModeTargetRouteDeps deps);

// One resync: the wait, then the initialisation and the synthesised focus
// of the bridge as it is then (nothing when it has gone), each outcome a
// console line.
QCoro::Task<> resyncMeditechFocus(TestModeTargetRouteDeps deps);

// Resyncs the MEDITECH focus each time the bridge reports it connected.
class MeditechFocusResync {
 public:
  explicit MeditechFocusResync(TestModeTargetRouteDeps deps) : deps_(std::move(deps)) {}

  // Follows the bridge's connection reports from now on (a later call
  // replaces the earlier bridge).
  void watch(meditech::MeditechBridgeBase& bridge);

 private:
  TestModeTargetRouteDeps deps_;
  meditech::Subscription subscription_;
};

}  // namespace app
