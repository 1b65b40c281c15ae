#pragma once
// The desktop program's side of the MEDITECH channels, scripted: the
// module's calls are answered from a ScriptedChannel, and the host's calls
// into the module (focus, connection, faults, diagnostics) are sent the way
// the desktop program sends them. The recorder's clock is the fake
// scheduler's.
#include <chrono>
#include <optional>
#include <string>

#include "app/targets/meditech/meditech_bridge_base.h"
#include "app/targets/meditech/meditech_diag.h"
#include "app/targets/meditech/native_meditech_bridge.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/targets/scripted_channel.h"

namespace app::test {

inline std::chrono::steady_clock::time_point fakeNow(const FakeScheduler& scheduler) {
  return std::chrono::steady_clock::time_point(scheduler.now());
}

inline std::optional<uiruntime::MethodResult> hostAnswer(uiruntime::ChannelValue value) {
  return uiruntime::MethodResult::success(std::move(value));
}
inline std::optional<uiruntime::MethodResult> hostError(std::string code = "meditech_error",
                                                        std::string message = "busy") {
  return uiruntime::MethodResult::error(std::move(code), std::move(message));
}
inline std::optional<uiruntime::MethodResult> rangeAnswer(std::int64_t point, std::int64_t extent) {
  return hostAnswer(uiruntime::ChannelMap{{"point", point}, {"extent", extent}});
}

// What the desktop program sends into the module.
struct MeditechHostCalls {
  meditech::MeditechBridgeBase& bridge;

  void focus(bool focused, std::optional<std::string> controlId, std::optional<std::string> reason = std::nullopt) {
    uiruntime::ChannelMap arguments{{"focused", focused}};
    if (controlId) arguments.set("controlId", *controlId);
    if (reason) arguments.set("reason", *reason);
    send("onMeditechFocusChanged", std::move(arguments));
  }
  void blur(std::optional<std::string> reason = std::string("window_blur")) { focus(false, std::string(), reason); }
  void connection(bool connected, std::optional<std::string> identity = std::nullopt, std::int32_t version = 3) {
    uiruntime::ChannelMap arguments{{"connected", connected}, {"extensionVersion", version}};
    if (identity) arguments.set("extensionIdentity", *identity);
    send("onMeditechConnectionChanged", std::move(arguments));
  }
  void send(std::string method, uiruntime::ChannelValue arguments) {
    bridge.handleIncomingCall(uiruntime::MethodCall{std::move(method), std::move(arguments)});
  }
};

// The local bridge and its recorder over a scripted host, on a fake clock.
struct MeditechHostWorld {
  FakeScheduler scheduler;
  RecordedLogging logging;
  std::vector<std::optional<std::string>> identityLabels;
  meditech::MeditechDiag diag{logging.service, scheduler, [this] { return fakeNow(scheduler); },
                              [this](std::optional<std::string> label) { identityLabels.push_back(label); }};
  ScriptedChannel host;
  meditech::NativeMeditechBridge bridge{
      meditech::MeditechCallLinks{host.invoke(), diag, scheduler, [this] { return fakeNow(scheduler); }}};
  MeditechHostCalls calls{bridge};

  std::vector<std::string> lines() const { return logging.messages(meditech::MeditechDiag::kTag, LogLevel::info); }
  // Answers for the next calls of the module, in order.
  void answer(std::initializer_list<std::optional<uiruntime::MethodResult>> replies) {
    for (const auto& reply : replies) host.replies.push_back(reply);
  }
};

// The value of a task that ends without suspending.
template <typename T>
std::optional<T> finishedValue(QCoro::Task<T> task) {
  std::optional<T> out;
  auto run = [](QCoro::Task<T> inner, std::optional<T>* into) -> QCoro::Task<> { *into = co_await std::move(inner); };
  auto running = run(std::move(task), &out);
  return out;
}

}  // namespace app::test
