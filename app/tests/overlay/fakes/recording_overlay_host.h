#pragma once
// The desktop program as the main side's overlay sees it: every call on the
// overlay host and screen-information channels is recorded with the fake
// clock's time; a method can be scripted to fail, to answer as the test
// says (or not at all) or to hang at a gate, and
// the work area's answer can be replaced or refused.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/overlay/overlay_engine.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "base/failure.h"

namespace app::test {

struct HostCall {
  std::string method;
  uiruntime::ChannelValue arguments;
  std::chrono::milliseconds at{0};
};

class RecordingOverlayHost {
 public:
  explicit RecordingOverlayHost(FakeScheduler& clock) : clock_(clock) {}

  ChannelInvoke host() {
    return [this](std::string method, uiruntime::ChannelValue arguments)
               -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
      calls.push_back({method, arguments, clock_.now()});
      if (auto gate = gates.find(method); gate != gates.end()) {
        auto held = gate->second;
        auto waiting = held->wait();
        co_await waiting;
      }
      // A copy: the task would move the stored answer out.
      if (auto reply = replies.find(method); reply != replies.end()) {
        co_return std::optional<uiruntime::MethodResult>(reply->second);
      }
      if (failing.count(method) != 0) {
        co_return uiruntime::MethodResult::error("CREATE_FAILED", "Failed to create overlay engine");
      }
      if (auto value = values.find(method); value != values.end()) {
        co_return uiruntime::MethodResult::success(value->second);
      }
      co_return uiruntime::MethodResult::success();
    };
  }

  ChannelInvoke screenInfo() {
    return [this](std::string method, uiruntime::ChannelValue arguments) -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
      static_cast<void>(method);
      static_cast<void>(arguments);
      ++workAreaReads;
      co_return workArea;
    };
  }

  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const HostCall& call : calls) out.push_back(call.method);
    return out;
  }
  std::vector<const HostCall*> callsOf(const std::string& method) const {
    std::vector<const HostCall*> out;
    for (const HostCall& call : calls) {
      if (call.method == method) out.push_back(&call);
    }
    return out;
  }
  // Holds `method` until the returned gate opens.
  ManualGate& hold(const std::string& method) {
    auto gate = std::make_shared<ManualGate>();
    gates[method] = gate;
    return *gate;
  }

  std::vector<HostCall> calls;
  std::set<std::string> failing;
  // The answers of the methods scripted so, none standing for no answer.
  std::map<std::string, std::optional<uiruntime::MethodResult>> replies;
  // The values of the calls that answer one; the others answer null.
  std::map<std::string, uiruntime::ChannelValue> values;
  std::map<std::string, std::shared_ptr<ManualGate>> gates;
  // Refused by default: the 1920 x 1040 fallback.
  std::optional<uiruntime::MethodResult> workArea = uiruntime::MethodResult::error("UNAVAILABLE", "Failed to get work area");
  int workAreaReads = 0;

 private:
  FakeScheduler& clock_;
};

// A value read from a recorded argument map.
inline const uiruntime::ChannelValue* argument(const HostCall& call, std::string_view key) {
  const uiruntime::ChannelMap* map = call.arguments.map();
  return map == nullptr ? nullptr : map->find(key);
}

// The engine on the recording host, a fake clock and in-memory preferences.
struct OverlayWorld {
  OverlayWorld()
      : engine(OverlayEngineDeps{.host = host.host(),
                                 .screenInfo = host.screenInfo(),
                                 .registerHandler = [this](uiruntime::MethodHandler handler) { incoming = std::move(handler); },
                                 .scheduler = clock,
                                 .now = [this] { return clock.now(); },
                                 .devicePixelRatio = [this] { return dpr; },
                                 .preferences = preferences,
                                 .logger = logger}) {}

  // A call the desktop program forwards, as its channel delivers it.
  void forward(std::string method, uiruntime::ChannelValue arguments = {}) {
    incoming(uiruntime::MethodCall{std::move(method), std::move(arguments)}, uiruntime::MethodReply());
  }

  FakeScheduler clock;
  RecordingOverlayHost host{clock};
  FileLocalPreferences preferences{std::filesystem::path()};
  CapturingLogger logger;
  double dpr = 1.0;
  uiruntime::MethodHandler incoming;
  DesktopOverlayEngine engine;
};

// A task's result dropped; the task is held in the frame.
template <class T>
QCoro::Task<> ignoring(QCoro::Task<T> task) {
  [[maybe_unused]] const T result = co_await std::move(task);
}

// Runs a task that returns nothing; done() says whether it ended.
class Started {
 public:
  explicit Started(QCoro::Task<> task) : done_(std::make_shared<bool>(false)), error_(std::make_shared<std::exception_ptr>()) {
    watcher_.emplace(watch(std::move(task), done_, error_));
  }
  bool done() const { return *done_; }
  bool failed() const { return static_cast<bool>(*error_); }
  // What the task threw, "" when it did not.
  std::string failure() const { return *error_ ? base::failure_message(*error_) : std::string(); }

 private:
  static QCoro::Task<> watch(QCoro::Task<> task, std::shared_ptr<bool> done, std::shared_ptr<std::exception_ptr> error) {
    try {
      co_await std::move(task);
    } catch (...) {
      *error = std::current_exception();
    }
    *done = true;
  }
  std::shared_ptr<bool> done_;
  std::shared_ptr<std::exception_ptr> error_;
  std::optional<QCoro::Task<>> watcher_;
};

}  // namespace app::test
