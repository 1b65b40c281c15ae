#pragma once
// Turns the MEDITECH extension's raw focus reports into one stable signal:
// whether an MSpeech control has the focus. The extension reports a blur
// whenever the page loses focus for a moment (a click on the overlay, a
// menu, another window) and focus again shortly after, so the tracker holds
// the field through a blur for 4 s, asks the extension which control really
// has the focus before it lets go, keeps holding while the MEDITECH page is
// still in front (asking again at 4, 12, 28, 60 s and then every 60 s into
// the hold), and probes for a focused control after a connection or a
// release. A blur the extension attributes to user input releases at once.
//
// Everything runs on the UI thread. One probe and one blur check are in
// flight at most; every cancellation bumps a generation, so a check still
// waiting for the bridge drops its answer.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/restartable_timer.h"
#include "app/store/enums/ehr_enums.h"
#include "app/targets/meditech/broadcast.h"
#include "app/targets/meditech/native_meditech_bridge.h"

namespace app::meditech {

// The store's enumeration: one type for the tracker, the target and the
// records.
using MeditechFocusDebounceEvent = app::MeditechFocusDebounceEvent;
// "connection_established", "blur_debounce_scheduled", ...
std::string_view logForm(MeditechFocusDebounceEvent event);

class MeditechFocusTracker {
 public:
  static constexpr std::chrono::milliseconds kBlurDebounce{4000};
  static constexpr std::chrono::milliseconds kDeferralPeriod{4000};
  static constexpr std::chrono::milliseconds kDeferralMaxInterval{60000};
  static constexpr std::chrono::milliseconds kProbeGap{1000};
  static constexpr int kProbeAttempts = 3;

  MeditechFocusTracker(NativeMeditechBridge& bridge, Scheduler& scheduler, SteadyNow now);
  ~MeditechFocusTracker();
  MeditechFocusTracker(const MeditechFocusTracker&) = delete;
  MeditechFocusTracker& operator=(const MeditechFocusTracker&) = delete;

  // Listens to the bridge and, after the current work item, checks whether
  // it is connected with a focused control.
  void start();
  // Cancels a pending debounce or deferral (not counted) and the listening.
  void stop();
  // Asks the bridge up to three times, 1 s apart, for a focused control.
  QCoro::Task<> probeFocusedControl();

  // Whether the MEDITECH page is on screen; none answers false.
  void setOnScreen(std::function<bool()> onScreen) { onScreen_ = std::move(onScreen); }

  bool controlFocused() const { return controlFocused_; }
  const std::optional<std::string>& currentControlId() const { return currentControlId_; }
  const std::optional<std::string>& leftFieldControlId() const { return leftFieldControlId_; }
  int suppressedBlurCount() const { return suppressedBlurCount_; }
  // The length of the last hold through a blur that ended.
  std::optional<std::chrono::milliseconds> heldDuration() const { return heldDuration_; }
  std::optional<std::chrono::steady_clock::time_point> holdStartedAt() const { return holdStartedAt_; }
  bool probing() const { return probing_; }
  bool deferring() const { return deferralTimer_.pending(); }

  // The stable signal: each change, and true again when the focused control
  // changes while focused.
  Subscription listenFocused(std::function<void(bool)> listener) { return focused_.subscribe(std::move(listener)); }
  Subscription listenDebounceEvents(std::function<void(MeditechFocusDebounceEvent)> listener) {
    return debounceEvents_.subscribe(std::move(listener));
  }

  // The primitives the dictation's side shares.
  void setControlFocused(bool focused);
  void recordDebounceEvent(MeditechFocusDebounceEvent event) { debounceEvents_.publish(event); }
  void cancelBlurDebounce(bool suppressed);
  bool stopDeferral();
  bool canProbe() const;

 private:
  void initialCheck();
  void onFocusEvent(const MeditechFocusEvent& event);
  void onConnection(bool connected);
  void userLeftField();
  void scheduleBlurDebounce();
  void deferRelease();
  void deferralTick();
  void commitRelease();
  bool onScreen() const { return onScreen_ && onScreen_(); }
  bool probeShouldStop() const;
  QCoro::Task<std::optional<std::string>> askFocusedControl();
  QCoro::Task<> blurDebounceCheck();
  QCoro::Task<> deferralCheck();

  NativeMeditechBridge& bridge_;
  SteadyNow now_;
  std::function<bool()> onScreen_;

  bool controlFocused_ = false;
  std::optional<std::string> currentControlId_;
  std::optional<std::string> leftFieldControlId_;
  RestartableTimer startTimer_;
  RestartableTimer blurDebounceTimer_;
  RestartableTimer deferralTimer_;
  std::optional<std::chrono::steady_clock::time_point> holdStartedAt_;
  std::optional<std::chrono::milliseconds> heldDuration_;
  std::optional<std::chrono::steady_clock::time_point> lastDeferralCheckAt_;
  std::chrono::milliseconds deferralInterval_{0};
  bool blurCheckRunning_ = false;
  int generation_ = 0;
  int suppressedBlurCount_ = 0;
  bool probing_ = false;
  Subscription focusListener_;
  Subscription connectionListener_;
  Broadcast<bool> focused_;
  Broadcast<MeditechFocusDebounceEvent> debounceEvents_;
  Scheduler& scheduler_;
  // Last: its tasks end before anything they use.
  DetachedTasks tasks_;
};

}  // namespace app::meditech
