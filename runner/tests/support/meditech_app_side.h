#pragma once
// The app's end of "com.ovelin/meditech" over a bridge of its own, for the
// bridge's tests: the messenger, the UI task queue (its drains run while the
// test waits), the bridge on a free port and the app's calls as they arrive.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "runner/ehr/meditech/meditech_bridge.h"
#include "runner/tests/fakes/captured_log.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tasks/ui_task_queue.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

class MeditechAppSide {
 public:
  // `debugLines` false: the native log keeps only what a user's log holds.
  explicit MeditechAppSide(bool debugLines = true) : log(debugLines) {
    ui_tasks.attachWindow();
    app_side.setMethodCallHandler([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      app_calls.push_back(std::move(call));
      reply.send(uiruntime::MethodResult::success());
    });
  }
  ~MeditechAppSide() { shutdown(); }

  // A new bridge (after shutting down the earlier one) with `origins`
  // allowed, on `asked_port` (0: a free one), once it listens or has given
  // up; its port, read from its "Listening on" line (0 when none).
  int start(std::vector<std::string> origins, ehr::meditech::MeditechTimeouts timeouts = {},
            std::uint16_t asked_port = 0) {
    shutdown();
    ehr::meditech::MeditechWsSettings settings;
    settings.port = asked_port;
    settings.allowed_origins = std::move(origins);
    const std::size_t before = log.lines().size();
    bridge = std::make_unique<ehr::meditech::MeditechBridge>(
        messenger, settings, ehr::meditech::MeditechBridge::Links{log.log(), ui_tasks}, timeouts);
    // The server listens, or gives up, on a thread of its own.
    uiruntime::testing::waitUntil([&] {
      const std::vector<std::string> lines = log.lines();
      return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), [](const std::string& line) {
        return line.find("[MeditechWs] Listening on") != std::string::npos ||
               line.find("[MeditechWs] bind/listen failed") != std::string::npos;
      });
    });
    int port = 0;
    const std::vector<std::string> lines = log.lines();
    for (std::size_t i = before; i < lines.size(); ++i) {
      std::sscanf(lines[i].c_str(), "[MeditechWs] Listening on ws://127.0.0.1:%d", &port);
    }
    return port;
  }
  void shutdown() {
    if (bridge) bridge->Shutdown();
  }

  std::optional<uiruntime::MethodResult> call(const char* method, uiruntime::ChannelValue arguments = {}) {
    auto answer = uiruntime::testing::awaitTask(app_side.invoke(method, std::move(arguments)), std::chrono::seconds(20));
    if (!answer) return std::nullopt;
    return *answer;
  }

  // Whether the app got `method` with exactly `arguments`, waiting for it.
  bool waitAppCall(const std::string& method, const uiruntime::ChannelMap& arguments,
                   std::chrono::milliseconds deadline = std::chrono::seconds(30)) {
    return uiruntime::testing::waitUntil(
        [&] {
          for (const auto& call : app_calls) {
            if (call.method == method && call.arguments == uiruntime::ChannelValue(arguments)) return true;
          }
          return false;
        },
        deadline);
  }

  std::atomic<bool> teardown{false};
  CapturedLog log;
  uiruntime::UiTaskQueue ui_tasks{teardown, [](const char*) {}};
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel app_side{messenger, uiruntime::MessengerSide::Engine, ehr::meditech::kMeditechChannel};
  std::vector<uiruntime::MethodCall> app_calls;
  std::unique_ptr<ehr::meditech::MeditechBridge> bridge;
};

// A call left running while the test drives the browser side; its answer
// lands in `out`.
inline QCoro::Task<void> InvokeInto(const uiruntime::MethodChannel& channel, std::string method,
                                    uiruntime::ChannelValue arguments, std::optional<uiruntime::MethodResult>& out) {
  auto task = channel.invoke(std::move(method), std::move(arguments));
  auto answer = co_await std::move(task);
  if (answer) out = std::move(*answer);
}

}  // namespace runner::testing
