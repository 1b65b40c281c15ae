#pragma once
// The main engine's end of the overlay: one instance per process that
// creates the overlay engine through the desktop program, shows, hides and
// closes its window, keeps the marks of who keeps the window up (a show, the
// learn notice, the rate nudge), sends every state message and handles the
// overlay's requests that the desktop program forwards. Everything runs on
// the UI thread; its timers run on the scheduler.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/preferences/local_preferences.h"
#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/engine_link/one_shot.h"
#include "app/overlay/overlay_placement.h"
#include "app/overlay/overlay_stores.h"
#include "app/postedit/undo_learn_hook.h"
#include "app/shell/providers/overlay_outage_bridge.h"
#include "app/shell/registration/pending_services.h"
#include "app/store/db/app_logger.h"
#include "app/store/enums/session_enums.h"
#include "app/store/records/overlay_records.h"
#include "app/targets/bridge_call.h"
#include "uiruntime/channel/messenger.h"

namespace app {

inline constexpr const char* kNativeOverlayHostChannel = "com.lumora/native_overlay_host";
inline constexpr const char* kScreenInfoChannel = "com.lumora/screen_info";

// What the engine stands on: the desktop program's two channels, the slot
// for the handler of the calls it forwards, the clock, the display scale
// and the local preferences.
struct OverlayEngineDeps {
  ChannelInvoke host;
  ChannelInvoke screenInfo;
  std::function<void(uiruntime::MethodHandler)> registerHandler;
  Scheduler& scheduler;
  // The monotonic time, for the learn notice's pause.
  std::function<std::chrono::milliseconds()> now;
  // The ratio of the UI runtime's first view, 1 without one.
  std::function<double()> devicePixelRatio = [] { return 1.0; };
  LocalPreferences& preferences;
  AppLogger& logger;
};

// A call the desktop program's overlay host answered with an error.
class OverlayHostError : public std::runtime_error {
 public:
  OverlayHostError(std::string code, std::string message)
      : std::runtime_error(code + ": " + message), code_(std::move(code)), message_(std::move(message)) {}
  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  std::string code_;
  std::string message_;
};

// A call no handler of the desktop program took: not answered, or a
// method it does not know.
class OverlayHostMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A rating the overlay's form submitted.
struct OverlayFeedback {
  std::string sessionId;
  std::string sentiment;
  std::vector<DareduzivFeedbackCategory> categories;
  std::string comment;
  bool punctuation = false;
};

struct OverlayScratchpadEdit {
  std::string text;
  std::int64_t selectionStart = 0;
  std::int64_t selectionEnd = 0;
  std::optional<std::int64_t> baseRevision;
  std::optional<std::string> baseText;
};

// The components' handlers of the overlay's requests; empty slots do
// nothing.
struct OverlayEngineSlots {
  std::function<void()> onStartDareduziv;
  std::function<void()> onStopDareduziv;
  // Passive learning installs its undo here (installUndoLearnHook).
  OverlayLearnUndoSlot onUndoPassiveLearn;
  std::function<void()> onScratchpadTransfer;
  std::function<void()> onScratchpadTransferPlain;
  std::function<void()> onScratchpadDelete;
  std::function<void()> onScratchpadClose;
  std::function<void(const std::string& elementKey)> onScratchpadTipSeen;
  std::function<void()> onOpenOutageStatusPage;
  std::function<void(const OverlayScratchpadEdit& edit)> onScratchpadEdit;
  std::function<void(const OverlayFeedback& feedback)> onSubmitDareduzivFeedback;
  std::function<void(bool optOut)> rateNudgeDismissHandler;
  std::function<void(const std::string& method)> tourCardActionHandler;
};

class DesktopOverlayEngine final : public OverlayEngine, public OverlayOutageTarget {
 public:
  static constexpr std::chrono::milliseconds kNoticeShowSettle{50};
  static constexpr std::chrono::milliseconds kLearnNoticeTail{320};
  static constexpr std::chrono::milliseconds kRateNudgeExpiry{20000};
  static constexpr std::int64_t kDefaultLearnNoticeMs = 8000;

  explicit DesktopOverlayEngine(OverlayEngineDeps deps);
  ~DesktopOverlayEngine() override;
  DesktopOverlayEngine(const DesktopOverlayEngine&) = delete;
  DesktopOverlayEngine& operator=(const DesktopOverlayEngine&) = delete;

  // The hidden pre-start; callers arriving while one runs join it. Throws
  // what failed (after logging it).
  QCoro::Task<> ensureInitialized() override;
  // Throws when the window could not be created or shown. Shows nothing
  // while the overlay is dismissed this session.
  QCoro::Task<> show();
  // The placement read again and pushed (or the engine created with it),
  // then the window shown; nothing while dismissed this session.
  QCoro::Task<> showWithPlacement();
  // Throws when "hideOverlay" failed.
  QCoro::Task<> hide();
  QCoro::Task<> close();
  QCoro::Task<> showOnMinimizeOrBlur();
  // Sends "resetMinimizedState" without waiting and ends the dismissal of
  // this session: an explicit show or a tour card brings the overlay back.
  void resetMinimizedState();
  // The same, awaited; throws what the call threw.
  QCoro::Task<> resetMinimizedStateAwaited();

  // Awaits the call; throws OverlayHostError when it failed and
  // OverlayHostMissing when nothing took it.
  QCoro::Task<> call(std::string method, uiruntime::ChannelValue arguments = {});
  // Starts the call; its failure is ignored.
  void send(std::string method, uiruntime::ChannelValue arguments = {});
  // Awaits a state push: an error the desktop program answered is ignored,
  // a push nothing took (OverlayHostMissing) reaches the caller.
  QCoro::Task<> push(std::string method, uiruntime::ChannelValue arguments = {});
  // The answer of a call that gives a value; none when it failed, was not
  // implemented or was not answered.
  QCoro::Task<std::optional<uiruntime::ChannelValue>> request(std::string method,
                                                              uiruntime::ChannelValue arguments = {});

  QCoro::Task<WorkArea> readWorkArea();
  double devicePixelRatio() const { return deps_.devicePixelRatio(); }

  // Notices.
  QCoro::Task<> showLearnNotice(std::string message, std::int64_t durationMs);
  void pauseLearnNoticeDismiss();
  void resumeLearnNoticeDismiss();
  QCoro::Task<> showRateNudge(std::string sessionId);
  void scheduleRateNudgeExpiry(std::chrono::milliseconds delay);
  void clearRateNudge();
  // The learn notice and the rate nudge ended at once, taken off the
  // overlay: the account they were for signed out.
  void endNoticesForAccountChange();
  bool isRateNudgeShownFor(const std::string& sessionId) const;
  void setRateNudge(std::optional<std::string> sessionId);
  void setRateNudgePhase(RateNudgePhase phase, const std::string& sessionId);
  void setOutage(std::optional<OverlayOutageNotice> notice);
  // The outage bridge's face.
  void setOutageBanner(std::optional<OverlayOutageNotice> banner) override { setOutage(std::move(banner)); }
  void setStatusPageHandler(std::function<void()> handler) override {
    slots_.onOpenOutageStatusPage = std::move(handler);
  }

  // Placements and appearance.
  QCoro::Task<> pushPlacements();

  // The handler of the calls the desktop program forwards.
  QCoro::Task<> handleCall(uiruntime::MethodCall call);

  OverlayEngineSlots& handlerSlots() { return slots_; }
  // The engine's log, under its tag.
  const TaggedLogger& log() const { return log_; }
  bool engineCreated() const { return engineCreated_; }
  bool shown() const { return shown_; }
  bool shownForLearnNotice() const { return shownForLearnNotice_; }
  bool dismissedThisSession() const { return dismissedThisSession_; }
  const std::map<OverlayView, OverlayPlacement>& placements() const { return placements_; }
  std::optional<ScratchpadAppearance> appearance() const { return appearance_; }

 private:
  // A one-shot timer on the scheduler that can be stopped.
  class Timer {
   public:
    void start(Scheduler& scheduler, std::chrono::milliseconds delay, std::function<void()> action);
    void stop();
    bool running() const { return token_ && !*token_; }

   private:
    std::shared_ptr<bool> token_;
  };

  QCoro::Task<> preInitialize();
  // The show itself, with the placement of the current work area.
  QCoro::Task<> showNow();
  QCoro::Task<uiruntime::ChannelMap> buildCreateArguments(OverlayPlacement fallback);
  // `markCreated` false: the caller marks the engine made itself.
  QCoro::Task<> createEngine(OverlayPlacement fallback, bool markCreated = true);
  void loadPlacements();
  void loadScratchpadAppearance();
  void pushOutage();
  QCoro::Task<> bringUpForNotice(bool& mark);
  void onLearnNoticeExpired();
  void onRateNudgeExpired();
  void hideDetached();
  QCoro::Task<> commitPlacement(uiruntime::ChannelValue arguments);
  void changeAppearance(const uiruntime::ChannelValue& arguments);

  OverlayEngineDeps deps_;
  TaggedLogger log_;
  OverlayPlacementStore placementStore_;
  ScratchpadAppearanceStore appearanceStore_;
  DetachedTasks tasks_;
  OverlayEngineSlots slots_;

  bool engineCreated_ = false;
  std::optional<OneShot<std::exception_ptr>> pendingInit_;
  // Counts the shows; a pre-start that saw one after it began leaves the
  // window up.
  std::uint64_t showRequests_ = 0;
  bool shown_ = false;
  // The user minimised the overlay (the desktop program forwards
  // "overlayMinimized"): until an explicit show or a tour card resets it,
  // the shows on minimise or blur and the notices do not bring it up.
  bool dismissedThisSession_ = false;
  std::map<OverlayView, OverlayPlacement> placements_;
  bool placementsLoaded_ = false;
  std::optional<OverlayPlacement> defaultPlacement_;
  std::optional<OverlayOutageNotice> outage_;
  std::optional<ScratchpadAppearance> appearance_;
  bool appearanceLoaded_ = false;

  bool shownForLearnNotice_ = false;
  Timer learnNoticeTimer_;
  std::chrono::milliseconds learnNoticeStartedAt_{0};
  std::chrono::milliseconds learnNoticeRemaining_{0};
  bool learnNoticePaused_ = false;

  bool shownForRateNudge_ = false;
  Timer rateNudgeTimer_;
  std::optional<std::string> rateNudgeSessionId_;
  bool rateNudgeFormOpen_ = false;
};

}  // namespace app
