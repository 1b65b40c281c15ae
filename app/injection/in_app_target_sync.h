#pragma once
// Tells the desktop program whether dictation goes into one of the app's
// own text fields ("setInAppTextTargetActive" {active} on
// "com.ovelin/ui_automation"). One call at a time, always for the latest
// wanted state; a failed call is retried after 250 ms times the attempt,
// five times at most, then it waits for the next change. A host without the
// method answers not implemented: one debug line, no retry.
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace uiruntime {
class Messenger;
}

namespace app {

class LoggingService;
class Scheduler;

enum class NativeReply { applied, notImplemented };

class InAppTargetSync {
 public:
  // Sends one state; throws when the call fails.
  using Send = std::function<QCoro::Task<NativeReply>(bool active)>;
  static constexpr int kMaxRetries = 5;
  static constexpr std::chrono::milliseconds kRetryStep{250};

  InAppTargetSync(Send send, Scheduler& scheduler, LoggingService& logging)
      : send_(std::move(send)), scheduler_(scheduler), logging_(logging) {}
  InAppTargetSync(const InAppTargetSync&) = delete;
  InAppTargetSync& operator=(const InAppTargetSync&) = delete;

  void setActive(bool active);
  bool inFlight() const { return in_flight_; }

 private:
  static QCoro::Task<> pushLatest(InAppTargetSync* self);

  Send send_;
  Scheduler& scheduler_;
  LoggingService& logging_;
  std::optional<bool> wanted_;
  bool in_flight_ = false;
  std::optional<QCoro::Task<>> running_;
};

// The call over the engine's messenger.
InAppTargetSync::Send nativeTextTargetCall(uiruntime::Messenger& messenger);

}  // namespace app
