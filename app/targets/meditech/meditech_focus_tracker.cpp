/*
 * Decides whether a control counts as focused, smoothing over blurs that may not be real. A focus
 * report takes effect at once; a blur caused by user input or a lost connection releases at once,
 * and other blurs wait for a debounce and then a question to the bridge. If the bridge names no
 * control but the page is on screen, the release is put off and checked again on a timer.
 * Coroutines share this state across their waits, so a generation counter and the running flags
 * tell a resumed check whether its result still applies.
 */
#include "app/targets/meditech/meditech_focus_tracker.h"

#include <algorithm>
#include <utility>

#include "app/core/time/bounded_wait.h"

namespace app::meditech {

namespace {

// Clears a flag when the scope ends, unless dismissed first.
class ClearOnExit {
 public:
  explicit ClearOnExit(bool& flag) : flag_(&flag) {}
  ~ClearOnExit() {
    if (flag_ != nullptr) *flag_ = false;
  }
  ClearOnExit(const ClearOnExit&) = delete;
  ClearOnExit& operator=(const ClearOnExit&) = delete;
  // Ends the guard early; it may be called once only, as the flag pointer is null afterwards.
  void clearNow() {
    *flag_ = false;
    flag_ = nullptr;
  }

 private:
  bool* flag_;
};

}  // namespace

std::string_view logForm(MeditechFocusDebounceEvent event) {
  switch (event) {
    case MeditechFocusDebounceEvent::connectionEstablished:
      return "connection_established";
    case MeditechFocusDebounceEvent::connectionLost:
      return "connection_lost";
    case MeditechFocusDebounceEvent::blurDebounceScheduled:
      return "blur_debounce_scheduled";
    case MeditechFocusDebounceEvent::blurDebounceSuppressed:
      return "blur_debounce_suppressed";
    case MeditechFocusDebounceEvent::blurDebounceCommitted:
      return "blur_debounce_committed";
    case MeditechFocusDebounceEvent::focusRecoveredByProbe:
      return "focus_recovered_by_probe";
    case MeditechFocusDebounceEvent::blurReleaseVetoedByProbe:
      return "blur_release_vetoed_by_probe";
    case MeditechFocusDebounceEvent::blurReleaseDeferredOnScreen:
      return "blur_release_deferred_on_screen";
    case MeditechFocusDebounceEvent::focusProbeFoundNothing:
      return "focus_probe_found_nothing";
    case MeditechFocusDebounceEvent::userLeftField:
      return "user_left_field";
    case MeditechFocusDebounceEvent::focusProbeIgnoredLeftField:
      return "focus_probe_ignored_left_field";
  }
  return "unknown";
}

MeditechFocusTracker::MeditechFocusTracker(NativeMeditechBridge& bridge, Scheduler& scheduler, SteadyNow now)
    : bridge_(bridge),
      now_(std::move(now)),
      startTimer_(scheduler),
      blurDebounceTimer_(scheduler),
      deferralTimer_(scheduler),
      scheduler_(scheduler) {}

MeditechFocusTracker::~MeditechFocusTracker() { stop(); }

// Calling it again adds no second subscription, but schedules the initial check anew. That check
// runs from the timer, not inside this call.
void MeditechFocusTracker::start() {
  if (!focusListener_) {
    focusListener_ = bridge_.listenFocus([this](const MeditechFocusEvent& event) { onFocusEvent(event); });
  }
  if (!connectionListener_) {
    connectionListener_ = bridge_.listenConnection([this](bool connected) { onConnection(connected); });
  }
  startTimer_.start(std::chrono::milliseconds(0), [this] { initialCheck(); });
}

void MeditechFocusTracker::stop() {
  startTimer_.cancel();
  cancelBlurDebounce(false);
  // The focus subscription doubles as the mark that the tracker is running: the probes test it
  // after each wait and give up once it is gone.
  focusListener_.reset();
  connectionListener_.reset();
}

// Picks up a connection or focus that came before the subscriptions, for which no event will
// arrive.
void MeditechFocusTracker::initialCheck() {
  if (!focusListener_ || !bridge_.connected()) return;
  recordDebounceEvent(MeditechFocusDebounceEvent::connectionEstablished);
  if (!bridge_.controlFocused()) {
    tasks_.spawn([this] { return probeFocusedControl(); });
    return;
  }
  currentControlId_ = bridge_.controlId();
  setControlFocused(true);
}

void MeditechFocusTracker::setControlFocused(bool focused) {
  // A new focus ends the memory of the field the user left. A release does not, so the id saved
  // before it survives.
  if (focused) leftFieldControlId_.reset();
  if (focused == controlFocused_) return;
  controlFocused_ = focused;
  if (!focused) currentControlId_.reset();
  focused_.publish(focused);
}

void MeditechFocusTracker::cancelBlurDebounce(bool suppressed) {
  // Raised even when no timer is pending, because a check may be suspended waiting for the bridge;
  // on resuming it sees the new number and drops its result.
  ++generation_;
  const bool deferred = stopDeferral();
  const bool debouncing = blurDebounceTimer_.pending();
  if (!deferred && !debouncing) return;
  blurDebounceTimer_.cancel();
  if (!suppressed) return;
  ++suppressedBlurCount_;
  recordDebounceEvent(MeditechFocusDebounceEvent::blurDebounceSuppressed);
}

// The pending timer is the sign that a hold is active. The length of the hold is stored before its
// start is cleared, and the back-off returns to zero.
bool MeditechFocusTracker::stopDeferral() {
  if (!deferralTimer_.pending()) return false;
  deferralTimer_.cancel();
  if (holdStartedAt_) {
    heldDuration_ = std::chrono::duration_cast<std::chrono::milliseconds>(now_() - *holdStartedAt_);
  }
  holdStartedAt_.reset();
  lastDeferralCheckAt_.reset();
  deferralInterval_ = std::chrono::milliseconds(0);
  return true;
}

bool MeditechFocusTracker::canProbe() const { return focusListener_ && bridge_.connected() && !controlFocused_; }

void MeditechFocusTracker::onConnection(bool connected) {
  if (connected) {
    recordDebounceEvent(MeditechFocusDebounceEvent::connectionEstablished);
    tasks_.spawn([this] { return probeFocusedControl(); });
    return;
  }
  recordDebounceEvent(MeditechFocusDebounceEvent::connectionLost);
  cancelBlurDebounce(false);
  leftFieldControlId_.reset();
  setControlFocused(false);
}

void MeditechFocusTracker::onFocusEvent(const MeditechFocusEvent& event) {
  if (event.focused) {
    // A focus report names its control, even an empty one.
    std::string control = event.controlId.value_or(std::string());
    const bool changed = controlFocused_ && currentControlId_ != control;
    cancelBlurDebounce(true);
    currentControlId_ = std::move(control);
    // Moving from one control straight to another leaves the focused state true, so the setter
    // would stay silent; listeners are told here instead.
    if (changed) focused_.publish(true);
    else setControlFocused(true);
    return;
  }
  if (event.reason == "user_input") {
    userLeftField();
    return;
  }
  scheduleBlurDebounce();
}

void MeditechFocusTracker::userLeftField() {
  if (!controlFocused_) return;
  cancelBlurDebounce(false);
  // Remembered so that a later probe does not take back the field the user has just left, should
  // the bridge still name it.
  leftFieldControlId_ = currentControlId_;
  currentControlId_.reset();
  recordDebounceEvent(MeditechFocusDebounceEvent::userLeftField);
  setControlFocused(false);
}

void MeditechFocusTracker::scheduleBlurDebounce() {
  // One blur is handled at a time: repeats during the debounce, the hold or a running check
  // neither restart the wait nor add another.
  if (!controlFocused_ || blurDebounceTimer_.pending() || deferralTimer_.pending() || blurCheckRunning_) return;
  recordDebounceEvent(MeditechFocusDebounceEvent::blurDebounceScheduled);
  heldDuration_.reset();
  blurDebounceTimer_.start(kBlurDebounce, [this] { tasks_.spawn([this] { return blurDebounceCheck(); }); });
}

QCoro::Task<std::optional<std::string>> MeditechFocusTracker::askFocusedControl() {
  if (!focusListener_ || !bridge_.connected()) co_return std::nullopt;
  co_return co_await bridge_.findFocusedControl();
}

void MeditechFocusTracker::commitRelease() {
  currentControlId_.reset();
  recordDebounceEvent(MeditechFocusDebounceEvent::blurDebounceCommitted);
  setControlFocused(false);
}

QCoro::Task<> MeditechFocusTracker::blurDebounceCheck() {
  // If this is 4 and a focus report arrives during the question, the number becomes 5 and the
  // check ends without releasing the newly focused control.
  const int generation = generation_;
  blurCheckRunning_ = true;
  ClearOnExit running(blurCheckRunning_);
  const std::optional<std::string> named = co_await askFocusedControl();
  if (!controlFocused_ || generation != generation_) co_return;
  if (named) {
    currentControlId_ = named;
    recordDebounceEvent(MeditechFocusDebounceEvent::blurReleaseVetoedByProbe);
    co_return;
  }
  if (onScreen()) {
    deferRelease();
    co_return;
  }
  commitRelease();
  // Cleared before the probe, which can sleep between attempts. Left set, it would make the
  // tracker ignore a blur that follows a focus found meanwhile.
  running.clearNow();
  co_await probeFocusedControl();
}

void MeditechFocusTracker::deferRelease() {
  recordDebounceEvent(MeditechFocusDebounceEvent::blurReleaseDeferredOnScreen);
  const auto now = now_();
  if (!holdStartedAt_) holdStartedAt_ = now;
  lastDeferralCheckAt_ = now;
  deferralInterval_ = kDeferralPeriod;
  if (!deferralTimer_.pending()) deferralTimer_.start(kDeferralPeriod, [this] { deferralTick(); });
}

void MeditechFocusTracker::deferralTick() {
  // Armed again first, so the timer stays pending during the check; otherwise the stop below would
  // find no hold to end.
  deferralTimer_.start(kDeferralPeriod, [this] { deferralTick(); });
  if (blurCheckRunning_) return;
  tasks_.spawn([this] { return deferralCheck(); });
}

QCoro::Task<> MeditechFocusTracker::deferralCheck() {
  const int generation = generation_;
  blurCheckRunning_ = true;
  ClearOnExit running(blurCheckRunning_);
  std::optional<std::string> named;
  const auto now = now_();
  // The bridge is asked ever more rarely while each check still looks at the screen. With period
  // P, ticks on time and the cap not reached, it is asked at P, 3P and 7P after the hold began.
  if (!lastDeferralCheckAt_ || now - *lastDeferralCheckAt_ >= deferralInterval_) {
    lastDeferralCheckAt_ = now;
    deferralInterval_ = std::min(deferralInterval_ * 2, kDeferralMaxInterval);
    named = co_await askFocusedControl();
  }
  if (!controlFocused_ || generation != generation_) co_return;
  if (named) {
    stopDeferral();
    currentControlId_ = named;
    recordDebounceEvent(MeditechFocusDebounceEvent::blurReleaseVetoedByProbe);
    co_return;
  }
  // Still on screen and no control named, or not asked this time: the hold goes on until a later
  // tick.
  if (onScreen()) co_return;
  stopDeferral();
  commitRelease();
  running.clearNow();
  co_await probeFocusedControl();
}

bool MeditechFocusTracker::probeShouldStop() const {
  return !focusListener_ || !bridge_.connected() || controlFocused_;
}

QCoro::Task<> MeditechFocusTracker::probeFocusedControl() {
  // One probe runs at a time; a second request ends at once instead of queueing.
  if (probing_ || !canProbe()) co_return;
  probing_ = true;
  ClearOnExit probing(probing_);
  for (int attempt = 1; attempt <= kProbeAttempts; ++attempt) {
    if (probeShouldStop()) co_return;
    const std::optional<std::string> answer = co_await bridge_.findFocusedControl();
    // Checked again because the connection or the focus may have changed during the question; a
    // focus report that came in meanwhile wins over the answer.
    if (probeShouldStop()) co_return;
    // The left field is passed over but the attempts continue, so another control can still be
    // found in a later one.
    if (answer && answer == leftFieldControlId_) {
      recordDebounceEvent(MeditechFocusDebounceEvent::focusProbeIgnoredLeftField);
    } else if (answer) {
      cancelBlurDebounce(false);
      // Set before the state changes, since that publishes to listeners, who may then read the
      // control.
      currentControlId_ = answer;
      recordDebounceEvent(MeditechFocusDebounceEvent::focusRecoveredByProbe);
      setControlFocused(true);
      co_return;
    }
    if (attempt < kProbeAttempts) co_await sleepFor(scheduler_, kProbeGap);
  }
  if (canProbe()) recordDebounceEvent(MeditechFocusDebounceEvent::focusProbeFoundNothing);
}

}  // namespace app::meditech
