#pragma once
// The spine of background post-editing: the state of the one field the
// service follows, the hooks that tell it about commits, sealed turns,
// token activity, pauses, ledger windows and session hand-offs, and the
// scheduling that arms one one-shot timer per candidate and, when it
// fires, decides whether the candidate still goes out. The dispatch
// itself is handed on. No Qt types; times and timers come from the engine
// clock; everything runs on the UI thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/engine_link/engine_clock.h"
#include "app/postedit/background/candidates.h"
#include "app/postedit/background/counters.h"
#include "app/postedit/background/post_edit_log.h"
#include "app/postedit/background/replay_queue.h"
#include "app/store/enums/engine_enums.h"
#include "app/store/records/engine_link_records.h"

namespace app {

class VoiceOwnedRanges;

struct PostEditSchedulerDeps {
  EngineClock& clock;
  const PostEditLedgerView& ledger;
  const TurnTracker& turns;
  VoiceOwnedRanges& voiceOwned;
  // The background clean-up setting is on and speak-your-own-punctuation
  // is off; asked anew each time.
  std::function<bool()> enabled;
  // The dictation work queue: a burst is active / dictation jobs wait.
  std::function<bool()> burstActive;
  std::function<bool()> dictationJobsPending;
  // Starts the dispatch of a candidate with the work version of the
  // moment; the dispatch brackets itself with beginDispatch/endDispatch.
  std::function<void(const PostEditCandidate&, std::int64_t)> dispatch;
  // Cancels the apply defer timer and drops the reply it holds.
  std::function<void()> cancelDeferTimer;
  PostEditLog log;
  // The replay queue's debug lines (its own tag, ReplayQueueManager::kLogTag,
  // in the program); none: the lines go to `log`.
  std::function<void(std::string_view)> replayDebug = {};
};

class PostEditScheduler {
 public:
  using Instant = PostEditInstant;
  using Duration = std::chrono::milliseconds;
  static constexpr Duration kIdlePollInterval{1000};
  static constexpr Duration kDirtyDebounce{250};
  static constexpr Duration kFloorIdle{50};
  static constexpr Duration kFloorPause{100};
  static constexpr Duration kFloorBusy{150};
  static constexpr Duration kStormWindow{1000};
  static constexpr int kStormLimit = 3;
  static constexpr Duration kLargeApplyCooldown{1500};
  static constexpr std::int64_t kLargeApplyMargin = 80;
  static constexpr Duration kFragmentPendingSpeechDelay{150};

  explicit PostEditScheduler(PostEditSchedulerDeps deps);
  ~PostEditScheduler();
  PostEditScheduler(const PostEditScheduler&) = delete;
  PostEditScheduler& operator=(const PostEditScheduler&) = delete;

  bool isEnabled() const { return deps_.enabled && deps_.enabled(); }

  // ---- hooks ----
  // A typed commit: `windows` are the windows its injection tracked (or
  // the ledger's window for the commit), newest last.
  void onCommitInjected(const Text& commitId, const Text& boundaryKind, const Text& text, bool succeeded,
                        const std::vector<RecentEditWindow>& trackedWindows);
  // The ledger window written for this commit among the field windows;
  // none for an empty id.
  std::optional<RecentEditWindow> ledgerWindowForCommit(const Text& commitId) const;
  void onTokenActivity();
  void onPauseEvent(EnginePauseState state);
  void onSessionHandoff();
  void onTurnSealed(std::int64_t turn);
  void onLedgerWindow(const RecentEditWindow& window);
  void startIdlePoll();
  void trackFocusKey(const Text& focusKey, std::optional<std::int64_t> rootWindowHandle);
  void resetFieldState();
  void cancelScheduledDispatch(bool invalidate = false);
  void dispose();

  // ---- scheduling ----
  void scheduleDispatch(const std::string& reason, Duration minimumDelay = Duration::zero());
  Duration minimumDelay() const;
  Duration quietDelay(const PostEditCandidate& candidate);
  bool isLargeApplyCooldown(std::int64_t start, std::int64_t end);
  bool isAgedForSpeech(const PostEditCandidate& candidate, const BackgroundCandidateActivity& activity);
  // The body of the schedule timer.
  void runScheduledDispatch(const PostEditCandidate& scheduled, std::int64_t sequence);

  // ---- what the dispatch and apply paths change ----
  void beginDispatch() { dispatchInFlight_ = true; }
  void endDispatch() { dispatchInFlight_ = false; }
  void bumpWorkVersion() { ++workVersion_; }
  void markHandled(std::int64_t version) { handledVersion_ = version; }
  void noteApplied();
  void stampLargeApply(std::int64_t start, std::int64_t end);
  void noteSelectionFailure();
  void noteSelectionSuccess();
  void raiseHighWaterMark(std::int64_t end) { field_.highWaterMark = std::max(field_.highWaterMark, end); }
  void setLastAnchorOffset(std::int64_t offset) { field_.lastAnchorOffset = offset; }
  void retire(const std::string& key) { field_.retiredCandidateKeys.insert(key); }
  void clearDirty() { dirtyDuringDispatch_ = false; }
  // Consecutive failed dispatches of one candidate (the dispatch path's).
  struct FailureStreak {
    int count = 0;
    std::string key;
  };
  FailureStreak& failureStreak() { return failureStreak_; }
  // The candidate of the running or last dispatch.
  std::optional<PostEditCandidate>& inFlightCandidate() { return inFlightCandidate_; }

  // ---- state ----
  std::int64_t workVersion() const { return workVersion_; }
  std::int64_t handledVersion() const { return handledVersion_; }
  std::int64_t scheduleSeq() const { return scheduleSeq_; }
  std::int64_t sessionGeneration() const { return sessionGeneration_; }
  bool dispatchInFlight() const { return dispatchInFlight_; }
  bool dirtyDuringDispatch() const { return dirtyDuringDispatch_; }
  bool scheduleTimerActive() const { return scheduleTimer_.pending(); }
  bool idlePollRunning() const { return idlePoll_.pending(); }
  const std::optional<PostEditCandidate>& scheduledCandidate() const { return scheduledCandidate_; }
  std::optional<Instant> scheduledDueAt() const { return scheduledDueAt_; }
  EnginePauseState pauseState() const { return pauseState_; }
  bool degradedMode() const { return degraded_.active(); }
  const CandidateFieldState& field() const { return field_; }
  CandidateFieldState& field() { return field_; }
  std::optional<Instant> lastAppliedAt() const { return lastAppliedAt_; }

  PostEditCounters& counters() { return counters_; }
  RecentCorrectedRegions& correctedRegions() { return corrected_; }
  PostEditDispatchLog& dispatchLog() { return dispatchLog_; }
  ReplayQueueManager& replayQueue() { return replay_; }
  CandidateSelector& selector() { return selector_; }
  VoiceOwnedRanges& voiceOwned() { return deps_.voiceOwned; }
  bool dictationBusy() const;
  bool burstActive() const { return deps_.burstActive && deps_.burstActive(); }
  bool dictationJobsPending() const { return deps_.dictationJobsPending && deps_.dictationJobsPending(); }
  std::vector<RecentEditWindow> ledgerWindows() const { return deps_.ledger.windowsSnapshot(); }
  std::vector<std::pair<std::int64_t, std::int64_t>> openTurns() const { return deps_.turns.openTurnRanges(); }
  Instant now() const { return deps_.clock.monotonicNow(); }
  std::chrono::system_clock::time_point wallNow() const { return deps_.clock.wallNow(); }
  const PostEditLog& log() const { return deps_.log; }

  // The service found off: its timers stopped, the stash dropped.
  void quietDown();

 private:
  bool allowIdleFragmentSchedule(const std::string& reason, const PostEditCandidate& candidate);
  bool noWorkInSight();
  void idlePollTick();

  PostEditSchedulerDeps deps_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  PostEditCounters counters_;
  RecentCorrectedRegions corrected_;
  PostEditDispatchLog dispatchLog_;
  ReplayQueueManager replay_;
  CandidateFieldState field_;
  CandidateSelector selector_;
  DegradedMode degraded_;

  std::int64_t workVersion_ = 0;
  std::int64_t handledVersion_ = 0;
  std::int64_t scheduleSeq_ = 0;
  std::int64_t sessionGeneration_ = 0;
  TimerHandle scheduleTimer_;
  std::optional<PostEditCandidate> scheduledCandidate_;
  std::optional<Instant> scheduledDueAt_;
  TimerHandle idlePoll_;
  bool dispatchInFlight_ = false;
  bool dirtyDuringDispatch_ = false;
  std::optional<Instant> lastDirtyRescheduleAt_;
  std::optional<Instant> stormWindowStart_;
  int stormCount_ = 0;
  std::optional<Instant> lastAppliedAt_;
  EnginePauseState pauseState_ = EnginePauseState::speaking;
  std::map<std::string, int> refreshCounts_;
  std::map<std::string, Instant> candidateFirstSeenAt_;
  std::map<std::pair<std::int64_t, std::int64_t>, Instant> largeApplyRegions_;
  FailureStreak failureStreak_;
  std::optional<PostEditCandidate> inFlightCandidate_;
};

}  // namespace app
