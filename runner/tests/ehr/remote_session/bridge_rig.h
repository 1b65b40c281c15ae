#pragma once
// What the remote-session tests share: a socket path of their own, a UI task
// queue the test's event loop drains, a log the test reads, and the app's
// side of the notifications.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/ehr/remote_session/citrix_bridge_client.h"
#include "runner/tests/fakes/captured_log.h"
#include "uiruntime/tasks/ui_task_queue.h"

namespace runner::testing {

// Unique within the run, short enough for a socket address.
inline std::filesystem::path BridgeSocketPath() {
  static std::atomic<int> next{0};
  return std::filesystem::temp_directory_path() /
         ("rsb-" + std::to_string(::getpid()) + "-" + std::to_string(next.fetch_add(1)) + ".sock");
}

// Replies come at once from the stand-in, so the long time-out only bounds a
// broken test; the time-out tests give their own short one. The heartbeat
// pings once after the first connection and then sleeps for the test's
// length.
inline ehr::CitrixTiming QuietTiming(std::chrono::milliseconds exchange_timeout = std::chrono::seconds(10)) {
  ehr::CitrixTiming timing;
  timing.exchange_timeout = exchange_timeout;
  timing.probe_timeout = std::chrono::seconds(10);
  timing.heartbeat_interval = std::chrono::hours(1);
  timing.idle_interval = std::chrono::hours(1);
  return timing;
}

class RecordedEvents final : public ehr::CitrixEvents {
 public:
  void onConnectionInfo(const ehr::CitrixLinkInfo& info) override { infos.push_back(info); }
  void onConnectionLost() override { ++lost; }
  void onBridgeDiagnostic(const ehr::BridgeDiagnostic& diagnostic) override { diagnostics.push_back(diagnostic); }
  void onMeditechFocus(const ehr::MeditechFocusEvent& event) override { focus.push_back(event); }
  void onMeditechConnection(const ehr::MeditechConnectionEvent& event) override { connection.push_back(event); }

  std::vector<ehr::CitrixLinkInfo> infos;
  int lost = 0;
  std::vector<ehr::BridgeDiagnostic> diagnostics;
  std::vector<ehr::MeditechFocusEvent> focus;
  std::vector<ehr::MeditechConnectionEvent> connection;
};

struct UiTaskRig {
  explicit UiTaskRig(bool debug_lines = true) : log(debug_lines) { tasks.attachWindow(); }
  CapturedLog log;
  std::atomic<bool> teardown{false};
  uiruntime::UiTaskQueue tasks{teardown, [](const char*) {}};
};

}  // namespace runner::testing
