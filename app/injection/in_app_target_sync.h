#pragma once
// Tells the desktop program whether dictation goes into one of the app's
// own text fields ("setInAppTextTargetActive" {active} on
// "com.ovelin/ui_automation"). One call at a time, sending until the host
// holds the latest wanted state; a state the host already holds is not
// sent again. A call that fails or is refused is retried after 250 ms
// times the number of retries, five in a row at most (a success starts
// the count again), then it waits for the next change; a change while a
// retry waits is sent at once. A host without the method answers not
// implemented: one debug line, no retry. Once the desktop program is gone
// (the engine closing) nothing more is sent.
//
// A call may still be waiting when its owner goes: the call's frame then
// ends on its own when the answer comes, touching nothing of the owner. A
// retry is a timer, not a suspended frame, so none waits past its owner.
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace uiruntime {
class Messenger;
}

namespace app {

class LoggingService;
class Scheduler;

// refused: the desktop program answered false (or nothing), which it does
// when it did not take the state. hostGone: the call got no answer because
// the desktop program's side is closed for good.
enum class NativeReply { applied, refused, notImplemented, hostGone };

class InAppTargetSync {
 public:
  // Sends one state; throws when the call fails.
  using Send = std::function<QCoro::Task<NativeReply>(bool active)>;
  static constexpr int kMaxRetries = 5;
  static constexpr std::chrono::milliseconds kRetryStep{250};

  InAppTargetSync(Send send, Scheduler& scheduler, LoggingService& logging)
      : send_(std::move(send)), scheduler_(scheduler), logging_(logging) {}
  ~InAppTargetSync();
  InAppTargetSync(const InAppTargetSync&) = delete;
  InAppTargetSync& operator=(const InAppTargetSync&) = delete;

  void setActive(bool active);
  // A call or a retry is pending.
  bool inFlight() const { return busy_ || retryPending_; }

 private:
  // Sends until the host holds the wanted state, a call fails, or the host
  // is gone.
  static QCoro::Task<> pushLatest(InAppTargetSync* self, std::shared_ptr<bool> alive);
  void onSyncFailure(const std::string& message, std::exception_ptr error);
  void retryPending(std::uint64_t generation);
  void cancelRetry();

  Send send_;
  Scheduler& scheduler_;
  LoggingService& logging_;
  std::optional<bool> wanted_;
  // The state the host last acknowledged.
  std::optional<bool> applied_;
  int retries_ = 0;
  bool busy_ = false;
  // A retry timer runs; a newer generation cancels it.
  bool retryPending_ = false;
  std::uint64_t retryGeneration_ = 0;
  bool host_gone_ = false;
  std::optional<QCoro::Task<>> running_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The call over the engine's messenger.
InAppTargetSync::Send nativeTextTargetCall(uiruntime::Messenger& messenger);

}  // namespace app
