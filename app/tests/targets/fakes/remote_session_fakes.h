/*
 * Stands in for what the code under test listens to and calls: replies and readings are queued
 * beforehand, while signals and held reads are released by the test. The hooks and the foreground
 * source are bundles of lambdas that point back into their fake, so a fake must outlive the code
 * holding them and must not move. A listener registered through them is answered with a cancel
 * function. Started wraps the code under test, so a test can start it, fire signals or open a
 * gate, and then look at the result.
 */
#pragma once
// Fakes for the dictation target and the remote-session link: the desktop
// program's remote-session channel as a scripted host, the MEDITECH pieces'
// signals a test fires by hand, a foreground that answers scripted
// readings, and a task started now and looked at later (for waits on the
// fake clock).
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "app/targets/dareduziv_target.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/targets/scripted_channel.h"
#include "uiruntime/plugins/listeners.h"

namespace app::test {

// The remote-session channel's desktop side: replies in call order.
class CitrixHost : public ScriptedChannel {
 public:
  CitrixHost& answer(uiruntime::ChannelValue value) {
    replies.push_back(uiruntime::MethodResult::success(std::move(value)));
    return *this;
  }
  CitrixHost& platformError() {
    replies.push_back(uiruntime::MethodResult::error("COMM_FAILED", "no bridge"));
    return *this;
  }
  // The channel answers, but with the reply for a method that has no handler; silence() instead
  // queues an empty optional, which is no result at all.
  CitrixHost& noHandler() {
    replies.push_back(uiruntime::MethodResult::notImplemented());
    return *this;
  }
  CitrixHost& silence() {
    replies.push_back(std::nullopt);
    return *this;
  }
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const Call& call : calls) out.push_back(call.method);
    return out;
  }
};

// A task running from construction on; its value once it ended.
template <class T>
class Started {
 public:
  // QCoro tasks run at once up to their first suspension, so done() may be true as soon as this
  // returns. The coroutine writes through this, so the object must stay where it was built.
  explicit Started(QCoro::Task<T> task) : running_(watch(std::move(task), this)) {}
  bool done() const { return done_; }
  // Ask only after done(): the expectation marks the test failed but does not stop the call. An
  // exception from the task is kept and thrown again here.
  T value() const {
    EXPECT_TRUE(done_) << "the task has not ended";
    if (error_) std::rethrow_exception(error_);
    if constexpr (!std::is_void_v<T>) return *value_;
  }

 private:
  static QCoro::Task<> watch(QCoro::Task<T> task, Started* self) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
      } else {
        self->value_ = co_await std::move(task);
      }
    } catch (...) {
      self->error_ = std::current_exception();
    }
    // Also reached after an exception, so done() means ended, not succeeded.
    self->done_ = true;
  }
  bool done_ = false;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value_;
  std::exception_ptr error_;
  // Must stay the last member: watch() may finish while this one is being initialised, and
  // initialisers running after it would reset done_, value_ and error_.
  QCoro::Task<> running_;
};

// The MEDITECH tracker's, bridge's, diagnostics' and heartbeat's side.
class MeditechSignals {
 public:
  MeditechTargetHooks hooks() {
    return MeditechTargetHooks{
        .listenFocus = [this](std::function<void(bool)> l) { return listen(focus, std::move(l)); },
        .listenFocusStability =
            [this](std::function<void(MeditechFocusDebounceEvent, std::string)> l) {
              return listen(stability, std::move(l));
            },
        .listenPageVisibility = [this](std::function<void(bool)> l) { return listen(visibility, std::move(l)); },
        .listenSpeechUnavailable =
            [this](std::function<void(std::string, bool)> l) { return listen(speech, std::move(l)); },
        .setUseBridgeQuestion = [this](std::function<bool()> q) { question = std::move(q); },
        .startTracker = [this] { ++trackerStarts; },
        .stopTracker = [this] { ++trackerStops; },
        .suppressedBlurCount = [this] { return suppressedBlurs; },
        .holdingBlurFor = [this] { return holdingFor; },
        .heldDuration = [this] { return heldFor; },
        .noteAttachment = [this](const ForegroundAppRecord& r) { attachments.push_back(r); },
        .noteObservation = [this](const ForegroundAppRecord& r) { observations.push_back(r); },
        .startHeartbeat = [this](std::function<std::string()> s) { heartbeat = std::move(s); },
        .stopHeartbeat = [this] { heartbeat = nullptr; },
    };
  }

  uiruntime::Listeners<bool> focus;
  uiruntime::Listeners<MeditechFocusDebounceEvent, std::string> stability;
  uiruntime::Listeners<bool> visibility;
  uiruntime::Listeners<std::string, bool> speech;
  std::function<bool()> question;
  int trackerStarts = 0;
  int trackerStops = 0;
  int suppressedBlurs = 0;
  std::optional<std::chrono::milliseconds> holdingFor;
  std::optional<std::chrono::milliseconds> heldFor;
  std::vector<ForegroundAppRecord> attachments;
  std::vector<ForegroundAppRecord> observations;
  // Set by startHeartbeat and emptied by stopHeartbeat, so a test can tell whether the heartbeat
  // runs and call it for its current text.
  std::function<std::string()> heartbeat;

  // Back at 0 once the listeners added through hooks() were cancelled, so a forgotten cancel
  // shows. question and heartbeat are not counted.
  std::size_t listenerCount() const { return focus.size() + stability.size() + visibility.size() + speech.size(); }

 private:
  template <class L, class F>
  static CancelListening listen(L& listeners, F listener) {
    const uiruntime::ListenerId id = listeners.add(std::move(listener));
    // Holds the list by reference and removes by id, so cancelling one registration leaves the
    // others.
    return [&listeners, id] { listeners.remove(id); };
  }
};

// The foreground: each read takes the next scripted reading (none left:
// the last one again, or all parts none before any); a read can be held at
// a gate.
class ScriptedForeground {
 public:
  ForegroundSource source() {
    return ForegroundSource{
        .read = [this]() { return read(this); },
        .setFocusWatchEnabled = [this](bool enabled) -> QCoro::Task<> {
          watchCalls.push_back(enabled);
          co_return;
        },
        .listenFocusChanges =
            [this](std::function<void()> listener) -> std::function<void()> {
          const uiruntime::ListenerId id = focusChanges.add(std::move(listener));
          return [this, id] { focusChanges.remove(id); };
        }};
  }
  void then(std::optional<std::string> exe, std::optional<std::string> document = std::nullopt,
            std::optional<std::string> window = std::nullopt) {
    readings.push_back(ForegroundAppRecord{.exe = std::move(exe), .documentKey = std::move(document),
                                           .titleShape = std::nullopt, .windowId = std::move(window)});
  }

  std::deque<ForegroundAppRecord> readings;
  ForegroundAppRecord last;
  // Not owned; null lets reads end at once.
  ManualGate* gate = nullptr;
  int reads = 0;
  std::vector<bool> watchCalls;
  uiruntime::Listeners<> focusChanges;

 private:
  // self is a parameter, so it lives in the coroutine frame; a capture would live in the lambda
  // and could be gone by the time the gate opens.
  static QCoro::Task<ForegroundAppRecord> read(ScriptedForeground* self) {
    ++self->reads;
    if (!self->readings.empty()) {
      self->last = self->readings.front();
      self->readings.pop_front();
    }
    // Fixed before the gate: with A and B queued and two reads held, the first still returns A and
    // the second B, although last is B by then. reads counts both while they wait.
    ForegroundAppRecord reading = self->last;
    if (self->gate != nullptr) co_await self->gate->wait();
    co_return reading;
  }
};

}  // namespace app::test
