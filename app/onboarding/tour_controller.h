#pragma once
// The one state holder of the guided tours: which tour runs and which step
// shows, the moves between steps (buttons, app signals, taps on the spotlit
// element, dictation turning active), how a tour ends (recorded completed
// or dismissed) and every move as a usage event. It also applies what a
// step needs of the app: the in-app practice target, the demo macro of the
// EHR tour, and starting or ending a practice dictation. Whenever the
// current step has no practice, outside the EHR tours (and at the
// successful end of the EHR tour), a running dictation ends: a practice one
// (the tour's own, one typing into the practice field, or one the user
// started on the step that asks for it) is cancelled and kept out of the
// history, any other is stopped as a stop ends it, saved.
// Nothing here draws; everything runs on the UI thread and the tasks it
// starts are not awaited.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/onboarding/tour_seams.h"
#include "app/onboarding/walkthrough_tours.h"
#include "base/json.h"

namespace app {

class DetachedTasks;
class LoggingService;
class TourProgressStore;

inline constexpr std::string_view kTourTrigger = "onboarding_tour";

struct TourControllerDeps {
  TourDictation& dictation;
  TourPracticeSurface& practice;
  TourProgressStore& progress;
  TourHealthCheck& health;
  TourSideTasks& sideTasks;
  LoggingService& logging;
  DetachedTasks& tasks;
  // The usage event: action and payload (the event service's track).
  std::function<void(std::string_view, const base::Json&)> track;
  // The app's error snackbar.
  std::function<void(const std::string&)> showError;
  // The auto-start choice is to be computed afresh.
  std::function<void()> invalidateAutoStart = [] {};
  // The site's EHR supports dictation, so the EHR tours may open.
  std::function<bool()> siteEhrSupportsDictation = [] { return true; };
};

class TourController {
 public:
  explicit TourController(TourControllerDeps deps);
  ~TourController();
  TourController(const TourController&) = delete;
  TourController& operator=(const TourController&) = delete;

  const TourControllerState& state() const { return state_; }
  std::int64_t generation() const { return generation_; }
  const std::optional<Text>& pendingTourId() const { return pendingTourId_; }
  // Called after every change of the state.
  void listen(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  // Opens a tour, after the onboarding health check when asked to.
  void startTour(TextView tourId, bool userInitiated = true, bool runHealthCheck = true);
  void beginTour(TextView tourId);
  void next();
  void previous();
  void secondary();
  void signal(AdvanceSignal signal);
  void targetTap();
  void dismiss();
  void abortForMissingAnchor(TextView stepId);
  void togglePracticeDareduziv();
  void clearMicPreference();

  // The dictation's status, on every change.
  void dictationStatusChanged(DareduzivStatus status);
  // The onboarding health check's state, on every change.
  void healthChanged(const TourHealthView& health);

 private:
  void endTour(TourStatus status);
  void syncStepEffects(const std::optional<WalkthroughTour>& ended = std::nullopt,
                       std::optional<TourStatus> endedStatus = std::nullopt);
  void stopDareduzivIfRunning();
  void startTourDareduziv();
  void setState(TourControllerState next);
  void send(std::string_view action, base::Json payload);

  TourControllerDeps deps_;
  TourControllerState state_;
  std::int64_t generation_ = 0;
  std::optional<Text> pendingTourId_;
  bool reportHealthFailure_ = true;
  std::string advanceMethod_ = "manual";
  bool startFailureShown_ = false;
  bool dictationActive_ = false;
  std::optional<bool> demoMacroShown_;
  std::function<void()> onChange_;
  // False once the controller is gone: a task that ends later touches
  // nothing of it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
