/*
 * Decides when a stretch of dictated text goes out for background post-editing, and which stretch.
 * Hooks report commits, sealed turns, pauses and token activity; those that bring new work raise
 * workVersion_, and work is outstanding while it differs from handledVersion_. scheduleDispatch
 * then resolves a candidate and arms a single timer, and runScheduledDispatch resolves again when
 * it fires, to send the candidate, put it off or swap it for a newer one. The idle poll retries
 * outstanding work that no timer covers. scheduleSeq_ marks the current schedule, so a callback
 * carrying an older number does nothing.
 */
#include "app/postedit/background/scheduling.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/postedit/background/voice_owned_ranges.h"

namespace app {

namespace {


// Boundaries after which the text before them counts as settled.
bool settlingBoundary(const Text& kind) {
  static constexpr std::array<std::u32string_view, 5> kSettling = {U"sentence_end", U"hard_pause", U"soft_pause",
                                                                   U"manual", U"max_age"};
  return std::find(kSettling.begin(), kSettling.end(), TextView(kind)) != kSettling.end();
}

bool isPause(EnginePauseState state) {
  return state == EnginePauseState::hardPause || state == EnginePauseState::softPause;
}

std::string range(const PostEditCandidate& c) { return std::to_string(c.start) + "-" + std::to_string(c.end); }

}  // namespace

// The members rely on their declaration order: deps is moved into deps_ first, so the later
// initializers must read deps_ and not the parameter. The selector keeps working on field_,
// counters_ and replay_, which are declared before it.
PostEditScheduler::PostEditScheduler(PostEditSchedulerDeps deps)
    : deps_(std::move(deps)),
      replay_(counters_, deps_.replayDebug ? deps_.replayDebug
                                           : std::function<void(std::string_view)>([this](std::string_view line) {
                                               deps_.log.debug(std::string(line));
                                             })),
      selector_(
          CandidateSelectorDeps{.ledger = deps_.ledger,
                                .turns = deps_.turns,
                                .voiceOwned = deps_.voiceOwned,
                                .replay = replay_,
                                .corrected = corrected_,
                                .dispatchLog = dispatchLog_,
                                .counters = counters_,
                                .clock = deps_.clock,
                                .burstActive = [this] { return deps_.burstActive && deps_.burstActive(); },
                                .debug = [this](std::string_view line) { deps_.log.debug(std::string(line)); }},
          field_) {}

// Timer callbacks hold their own copy of alive_. Clearing the flag first makes a callback that
// still runs after destruction return before it touches this object.
PostEditScheduler::~PostEditScheduler() {
  *alive_ = false;
  scheduleTimer_.cancel();
  idlePoll_.cancel();
}

bool PostEditScheduler::dictationBusy() const {
  return burstActive() || dictationJobsPending();
}

// ---- hooks ----

std::optional<RecentEditWindow> PostEditScheduler::ledgerWindowForCommit(const Text& commitId) const {
  // Windows written by no commit carry an empty id: an empty id would take
  // one of them for this commit's.
  if (commitId.empty()) return std::nullopt;
  for (const RecentEditWindow& window : selector_.windowsSinceNewest()) {
    if (window->commitId == commitId) return window;
  }
  return std::nullopt;
}

void PostEditScheduler::onCommitInjected(const Text& commitId, const Text& boundaryKind, const Text& text,
                                         bool succeeded, const std::vector<RecentEditWindow>& trackedWindows) {
  if (!isEnabled()) return;
  // Stamped before the success check, so a failed commit also pushes back candidates near the
  // recent injection in quietDelay.
  field_.lastCommitAt = now();
  const bool tracked = !trackedWindows.empty();
  // The ledger is searched only when the injection reported no windows; without a window from
  // either source the commit schedules nothing.
  const std::optional<RecentEditWindow> ledger = tracked ? std::nullopt : ledgerWindowForCommit(commitId);
  if (!succeeded || (!tracked && !ledger)) return;
  const RecentEditWindow& window = tracked ? trackedWindows.back() : *ledger;
  // Must come before the scheduling below: a changed focus key resets the field state, which would
  // cancel a timer armed earlier.
  if (!window->focusKey.empty()) trackFocusKey(window->focusKey, window->rootWindowHandle);
  const std::string id = toUtf8(commitId);
  if (!tracked) {
    deps_.log.debug("Commit " + id + " missing tracked windows in result; using ledger window " + toUtf8(window->id) +
                    " fallback");
  }
  ++workVersion_;
  failureStreak_ = {};
  // Started before scheduling because scheduleDispatch can return without arming a timer, for
  // instance during a large-apply cooldown; the poll then tries again.
  startIdlePoll();
  std::string reason = "commit " + id;
  // The suffix shows up in log lines only; scheduleDispatch gives special treatment to other
  // reason strings, not to this one.
  if (!settlingBoundary(boundaryKind) && findSentenceStarts(text).empty()) reason += " tail";
  scheduleDispatch(reason);
}

void PostEditScheduler::onTokenActivity() {
  if (!isEnabled()) return;
  field_.lastTokenActivityAt = now();
  // Tokens alone are not new work, so the version stays as it is and only work already outstanding
  // is scheduled.
  if (workVersion_ != handledVersion_) scheduleDispatch("token activity");
}

void PostEditScheduler::onPauseEvent(EnginePauseState state) {
  if (!isEnabled()) return;
  pauseState_ = state;
  if (isPause(state)) {
    // A soft pause that turns into a hard one keeps the time of the first, so the pause is
    // measured from its real beginning.
    if (!field_.pauseStartedAt) field_.pauseStartedAt = now();
    dispatchLog_.armPauseSweep(true);
  } else {
    field_.pauseStartedAt.reset();
    dispatchLog_.armPauseSweep(false);
  }
  if (workVersion_ != handledVersion_) scheduleDispatch("pause " + std::string(memberName(state)));
}

void PostEditScheduler::onSessionHandoff() {
  // Runs even when the service is off. The work versions are left alone, so outstanding work can
  // be scheduled again after the hand-off.
  ++sessionGeneration_;
  cancelScheduledDispatch(true);
  if (deps_.cancelDeferTimer) deps_.cancelDeferTimer();
  dirtyDuringDispatch_ = false;
}

void PostEditScheduler::onTurnSealed(std::int64_t turn) {
  if (!isEnabled()) return;
  ++workVersion_;
  counters_.increment("turn_sealed_reschedule");
  scheduleDispatch("turn " + std::to_string(turn) + " sealed");
}

void PostEditScheduler::onLedgerWindow(const RecentEditWindow& window) {
  selector_.invalidate();
  deps_.voiceOwned.recordWindow(window);
  // The first window with a focus key is adopted when no field is tracked yet. A window of another
  // field does not switch the tracked one; that goes through trackFocusKey, which also resets the
  // state.
  if (field_.trackedFocusKey.empty() && !window->focusKey.empty()) {
    field_.trackedFocusKey = window->focusKey;
    field_.trackedRootWindowHandle = window->rootWindowHandle;
  }
}

void PostEditScheduler::startIdlePoll() {
  // At most one poll timer is pending. It is one-shot, and idlePollTick arms the next one while
  // work remains.
  if (idlePoll_.pending()) return;
  idlePoll_ = deps_.clock.after(kIdlePollInterval, [this, alive = alive_] {
    if (!*alive) return;
    // A fired timer's handle still reads as pending.
    idlePoll_ = TimerHandle();
    idlePollTick();
  });
}

void PostEditScheduler::idlePollTick() {
  if (!isEnabled()) {
    quietDown();
    return;
  }
  // With nothing outstanding the poll ends here by not arming itself again; the next successful
  // commit restarts it.
  if (workVersion_ == handledVersion_) return;
  if (!dispatchInFlight_ && !scheduleTimer_.pending()) scheduleDispatch("idle_poll");
  // The schedule may have found nothing to do and caught the versions up.
  if (workVersion_ != handledVersion_) startIdlePoll();
}

void PostEditScheduler::trackFocusKey(const Text& focusKey, std::optional<std::int64_t> rootWindowHandle) {
  if (focusKey.empty()) return;
  selector_.invalidate();
  if (focusKey != field_.trackedFocusKey) {
    // The reset must run while the old key is still tracked, because it clears the voice-owned
    // ranges under that key.
    resetFieldState();
    field_.trackedFocusKey = focusKey;
    field_.trackedRootWindowHandle = rootWindowHandle;
    return;
  }
  // A call without a handle keeps the one already known for this field.
  if (rootWindowHandle) field_.trackedRootWindowHandle = rootWindowHandle;
}

// Drops what belongs to the tracked field, while the tracked key, the last commit time, the pause
// state and the work versions survive. A commit that moves to a new field therefore still has its
// work scheduled afterwards.
void PostEditScheduler::resetFieldState() {
  selector_.invalidate();
  cancelScheduledDispatch(true);
  deps_.voiceOwned.clearField(field_.trackedFocusKey);
  replay_.clear();
  dispatchLog_.reset();
  corrected_.clear();
  if (deps_.cancelDeferTimer) deps_.cancelDeferTimer();
  inFlightCandidate_.reset();
  field_.lastGapStart.reset();
  field_.lastCoverageGapAt.reset();
  field_.highWaterMark = 0;
  field_.gapFailureCount = 0;
  refreshCounts_.clear();
  candidateFirstSeenAt_.clear();
  field_.retiredCandidateKeys.clear();
  dirtyDuringDispatch_ = false;
  lastDirtyRescheduleAt_.reset();
  largeApplyRegions_.clear();
  degraded_.reset();
}

void PostEditScheduler::cancelScheduledDispatch(bool invalidate) {
  scheduleTimer_.cancel();
  scheduledCandidate_.reset();
  scheduledDueAt_.reset();
  // Raising the number makes runScheduledDispatch drop a callback armed under the earlier one,
  // even if cancelling the timer came too late to stop it.
  if (invalidate) ++scheduleSeq_;
}

void PostEditScheduler::quietDown() {
  cancelScheduledDispatch(true);
  idlePoll_.cancel();
  if (deps_.cancelDeferTimer) deps_.cancelDeferTimer();
}

void PostEditScheduler::dispose() { quietDown(); }

// ---- what the dispatch and apply paths change ----

void PostEditScheduler::noteApplied() {
  lastAppliedAt_ = now();
  dispatchLog_.setLastAppliedAt(*lastAppliedAt_);
}

void PostEditScheduler::stampLargeApply(std::int64_t start, std::int64_t end) {
  // Applying to the same range again overwrites the stamp and so restarts its cooldown.
  largeApplyRegions_[{start, end}] = now();
}

void PostEditScheduler::noteSelectionFailure() {
  if (!degraded_.noteFailure(now())) return;
  counters_.increment("bpe_degraded_mode_entered");
  deps_.log.warning("Entering degraded BPE mode: " + std::to_string(degraded_.recentFailures()) +
                    " selection failures in " + std::to_string(DegradedMode::kWindow.count()) + "s window");
}

void PostEditScheduler::noteSelectionSuccess() {
  if (!degraded_.noteSuccess()) return;
  counters_.increment("bpe_degraded_mode_exited");
  deps_.log.info("Exiting degraded BPE mode after successful selection");
}

// ---- scheduling ----

PostEditScheduler::Duration PostEditScheduler::minimumDelay() const {
  // A pause is checked before the busy state, so during a pause the floor is 100 ms even when
  // dictation jobs wait, not the 150 ms of a busy queue.
  if (isPause(pauseState_)) return kFloorPause;
  if (dictationBusy()) return kFloorBusy;
  return kFloorIdle;
}

// Returns how long the candidate must still rest: the latest of its eligible time, the settle time
// after a nearby commit and the settle time after the last apply. For an eligible candidate with a
// nearby commit 100 ms ago and an apply 200 ms ago, a trailing one waits max(250-100, 375-200) =
// 175 ms, any other max(500-100, 750-200) = 550 ms.
PostEditScheduler::Duration PostEditScheduler::quietDelay(const PostEditCandidate& candidate) {
  const BackgroundCandidateActivity activity = selector_.candidateActivity(candidate);
  const bool trailing = activity->isTrailing;
  const Duration settle = trailing ? Duration(375) : Duration(750);
  Instant start = candidate.eligibleAt;
  if (field_.lastCommitAt && activity->isNearRecentInjection) {
    start = std::max(start, *field_.lastCommitAt + (trailing ? Duration(250) : Duration(500)));
  }
  const Instant at = now();
  if (lastAppliedAt_ && at - *lastAppliedAt_ < settle) start = std::max(start, *lastAppliedAt_ + settle);
  if (trailing) counters_.increment("trailing_fast_dispatch");
  // A remainder of up to 5 ms counts as none, since runScheduledDispatch sends only on exactly
  // zero and a timer firing a touch early would otherwise cause another round. Longer waits are
  // rounded up so the timer does not fire before the start.
  if (start - at > Duration(5)) return std::chrono::ceil<Duration>(start - at);
  return Duration::zero();
}

bool PostEditScheduler::isLargeApplyCooldown(std::int64_t start, std::int64_t end) {
  if (largeApplyRegions_.empty()) return false;
  const Instant at = now();
  bool covered = false;
  // The loop does not stop at the first match, because it also erases the stamps older than 1500
  // ms.
  for (auto it = largeApplyRegions_.begin(); it != largeApplyRegions_.end();) {
    if (at - it->second > kLargeApplyCooldown) {
      it = largeApplyRegions_.erase(it);
      continue;
    }
    // The applied region must lie wholly inside the candidate widened by 80 characters on both
    // sides. For candidate 200-300 that is 120-380: an apply at 130-370 suppresses it, one at
    // 100-250 does not.
    if (it->first.first >= start - kLargeApplyMargin && it->first.second <= end + kLargeApplyMargin) covered = true;
    ++it;
  }
  return covered;
}

// Limits how often an idle fragment is rescheduled while dictation is busy, and only for the two
// retry reasons below. Three schedules pass in a 1000 ms window, the fourth is refused, and the
// first request at or after the window's end opens a new one. A call that passes uses up one of
// the three.
bool PostEditScheduler::allowIdleFragmentSchedule(const std::string& reason, const PostEditCandidate& candidate) {
  if (candidate.reason != "idle_fragment" || !dictationBusy()) return true;
  if (reason != "dirty after in-flight dispatch" && reason != "fragment pending speech") return true;
  const Instant at = now();
  if (!stormWindowStart_ || at - *stormWindowStart_ >= kStormWindow) {
    stormWindowStart_ = at;
    stormCount_ = 0;
  }
  if (stormCount_ >= kStormLimit) return false;
  ++stormCount_;
  return true;
}

// Work can come from eligible windows, the replay queue or a due stale sweep; only when all three
// have nothing is there no work.
bool PostEditScheduler::noWorkInSight() {
  return selector_.eligibleWindows().empty() && !replay_.isNotEmpty() &&
         !dispatchLog_.shouldStaleSweep(false, now(), counters_);
}

// Arms the dispatch timer for the best current candidate, no sooner than the given minimum.
// Returning early has two meanings: where nothing is left to do the versions are made equal, and
// where the work is merely held back they stay apart so that a later hook or the idle poll retries
// it.
void PostEditScheduler::scheduleDispatch(const std::string& reason, Duration minimum) {
  const CandidateSelector::Pass pass(selector_);
  if (!isEnabled()) {
    quietDown();
    return;
  }
  if (workVersion_ == handledVersion_) return;
  const Instant at = now();
  if (reason == "dirty after in-flight dispatch") {
    // A debounced request does not refresh the stamp, so a steady stream of them still gets one
    // through every 250 ms or so.
    if (lastDirtyRescheduleAt_ && at - *lastDirtyRescheduleAt_ < kDirtyDebounce) {
      counters_.increment("bpe_schedule_debounced_dirty_inflight");
      return;
    }
    lastDirtyRescheduleAt_ = at;
  }
  if (noWorkInSight()) {
    handledVersion_ = workVersion_;
    return;
  }
  if (dispatchInFlight_) {
    // No timer is armed beside a running dispatch; the flag records that more work arrived
    // meanwhile.
    dirtyDuringDispatch_ = true;
    return;
  }
  std::optional<PostEditCandidate> candidate = selector_.resolveCandidate();
  if (!candidate) {
    handledVersion_ = workVersion_;
    return;
  }
  if (isLargeApplyCooldown(candidate->start, candidate->end)) {
    counters_.increment("dispatch_region_cooldown_suppressed");
    deps_.log.debug("Suppressing dispatch schedule during large-apply region cooldown (reason=" + reason +
                    ", candidate=" + candidate->key + ", range=" + range(*candidate) + ")");
    // The versions stay apart on purpose: the candidate is only waiting for the cooldown to run
    // out.
    return;
  }
  // Keeps the first sighting if there is one, so the age used by isAgedForSpeech grows across
  // reschedules.
  candidateFirstSeenAt_.try_emplace(candidate->key, at);
  // The delay is the largest of the caller's minimum, the degraded-mode minimum, the quiet delay
  // and the floor. A rested candidate during a pause, with no minimum given, still waits 100 ms.
  Duration delay = minimum;
  if (degraded_.active()) delay = std::max(delay, Duration(DegradedMode::kMinimumDelay));
  delay = std::max(delay, quietDelay(*candidate));
  const Duration floor = minimumDelay();
  if (delay < floor) delay = floor;
  const Instant dueAt = at + delay;
  // An armed timer that fires no later is left in place, even for another candidate, since
  // runScheduledDispatch resolves the newest one itself. This also keeps a stream of events from
  // pushing the dispatch back forever.
  if (scheduleTimer_.pending() && scheduledDueAt_ && *scheduledDueAt_ <= dueAt) return;
  // Asked only after the pending-timer check, because a yes spends part of the storm allowance.
  if (!allowIdleFragmentSchedule(reason, *candidate)) {
    counters_.increment("bpe_schedule_superseded_idle_fragment_storm");
    deps_.log.debug("Superseded idle_fragment schedule during pending speech storm (reason=" + reason +
                    ", candidate=" + candidate->key + ")");
    return;
  }
  if (scheduledCandidate_ && scheduledCandidate_->key != candidate->key) {
    // A displaced sentence or pause fragment is queued for replay so its text still gets its turn;
    // other fragments are only counted.
    if (scheduledCandidate_->reason == "sealed_sentence" || scheduledCandidate_->reason == "pause_fragment") {
      replay_.enqueue(*scheduledCandidate_, "superseded_before_dispatch", at);
    } else {
      counters_.increment("superseded_pending_not_replayed");
    }
  }
  scheduleTimer_.cancel();
  ++scheduleSeq_;
  scheduledDueAt_ = dueAt;
  scheduledCandidate_ = *candidate;
  counters_.increment("scheduled");
  deps_.log.debug("Scheduling background post-edit in " + std::to_string(delay.count()) + "ms (reason=" + reason +
                  ", version=" + std::to_string(workVersion_) + ", candidate=" + candidate->key +
                  ", candidateReason=" + candidate->reason + ", range=" + range(*candidate) +
                  ", replayQueue=" + std::to_string(replay_.size()) + ", metrics=" + counters_.summary() + ")");
  // Taken after the increment, so the callback matches until the next schedule or invalidation.
  // The candidate is copied too, as scheduledCandidate_ may change before the timer fires.
  const std::int64_t sequence = scheduleSeq_;
  scheduleTimer_ = deps_.clock.after(delay, [this, alive = alive_, scheduled = *candidate, sequence] {
    if (!*alive) return;
    runScheduledDispatch(scheduled, sequence);
  });
}

// Tells whether a candidate has waited long enough to go out despite speech; reaching either the
// refresh count or the age is enough. A non-trailing sealed sentence refreshed once passes at 3000
// ms, and one refreshed four times passes at once, while two refreshes at 1000 ms are not enough.
bool PostEditScheduler::isAgedForSpeech(const PostEditCandidate& candidate,
                                        const BackgroundCandidateActivity& activity) {
  const Instant at = now();
  const Instant firstSeen = candidateFirstSeenAt_.try_emplace(candidate.key, at).first->second;
  const auto age = at - firstSeen;
  const auto found = refreshCounts_.find(candidate.key);
  const int refreshes = found == refreshCounts_.end() ? 0 : found->second;
  if (!activity->isTrailing && candidate.reason == "idle_fragment") return !(refreshes < 3 && age < Duration(2600));
  if (!activity->isTrailing && candidate.reason == "sealed_sentence") return !(refreshes < 4 && age < Duration(3000));
  return !(refreshes < 2 && age < Duration(1500));
}

void PostEditScheduler::runScheduledDispatch(const PostEditCandidate& scheduled, std::int64_t sequence) {
  // Ends before the dispatch, which may change the field and the ledger.
  std::optional<CandidateSelector::Pass> pass;
  pass.emplace(selector_);
  // The fired handle still reads as pending, and idlePollTick would take it for an armed timer and
  // schedule nothing.
  scheduleTimer_ = TimerHandle();
  scheduledDueAt_.reset();
  scheduledCandidate_.reset();
  if (!isEnabled()) {
    quietDown();
    return;
  }
  if (sequence != scheduleSeq_ || workVersion_ == handledVersion_) return;
  if (noWorkInSight()) return;
  if (dispatchInFlight_) {
    dirtyDuringDispatch_ = true;
    return;
  }
  std::optional<PostEditCandidate> latest = selector_.resolveCandidate();
  if (!latest) return;

  const BackgroundCandidateActivity scheduledActivity = selector_.candidateActivity(scheduled);
  const BackgroundCandidateActivity latestActivity = selector_.candidateActivity(*latest);
  const bool differ = latest->key != scheduled.key;
  // The scheduled candidate is kept over a newer one when it is trailing, is no orphan risk and
  // the newer one sits near a recent injection, where the text is still settling.
  bool keepScheduled = differ && scheduledActivity->isTrailing && !scheduledActivity->isOrphanRisk &&
                       latestActivity->isNearRecentInjection;
  // A sealed sentence does not give way to a shorter candidate that is not itself a sealed
  // sentence.
  if (differ && !keepScheduled && scheduled.reason == "sealed_sentence" && latest->reason != "sealed_sentence" &&
      latest->length() < scheduled.length()) {
    keepScheduled = true;
  }
  if (differ && keepScheduled && scheduledActivity->isTrailing && latestActivity->isNearRecentInjection) {
    counters_.increment("refresh_preserved_trailing_candidate");
  }
  PostEditCandidate chosen = keepScheduled ? scheduled : *latest;
  const Instant at = now();
  if (differ && !keepScheduled) {
    // Counted under the displaced candidate's key. Its first displacement (0 to 1) lets the newer
    // candidate through; at the second (1 to 2) the scheduled one is sent on instead, so fresh
    // text cannot displace it without end.
    const int refreshes = ++refreshCounts_[scheduled.key];
    if (refreshes < 2) {
      if (scheduled.reason == "sealed_sentence" || scheduled.reason == "pause_fragment") {
        replay_.enqueue(scheduled, "superseded_by_newer_candidate", at);
      } else {
        const Instant firstSeen = candidateFirstSeenAt_.try_emplace(scheduled.key, at).first->second;
        // Fragments of other kinds are queued for replay only once they are 2000 ms old; younger
        // ones are dropped.
        if (at - firstSeen < Duration(2000)) {
          counters_.increment("superseded_fragment_not_replayed");
        } else {
          replay_.enqueue(scheduled, "aged_idle_promoted", at);
          counters_.increment("idle_fragment_promoted");
        }
      }
    } else {
      counters_.increment("refresh_freeze_to_scheduled");
      chosen = scheduled;
    }
    deps_.log.debug("Refreshing background candidate before dispatch (scheduled=" + scheduled.key +
                    ", latest=" + chosen.key + ", latestReason=" + chosen.reason + ", range=" + range(chosen) +
                    ", refreshCount=" + std::to_string(refreshes) + ")");
  }

  // Looked up again because the freeze above may have changed the choice.
  const BackgroundCandidateActivity activity = selector_.candidateActivity(chosen);
  const bool queued = deps_.dictationJobsPending && deps_.dictationJobsPending();
  const bool pendingSpeech = deps_.burstActive && deps_.burstActive();
  const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  if (!chosen.allowApplyDuringSpeech && (queued || pendingSpeech)) {
    // During speech a trailing candidate passes at once, while any other waits until
    // isAgedForSpeech lets it go.
    if (activity->isTrailing) {
      counters_.increment("fragment_dispatched_behind_caret");
      deps_.log.debug("Allowing trailing fragment dispatch during speech (candidate=" + chosen.key +
                      ", rangeEnd=" + std::to_string(chosen.end) + ", activeEnd=" +
                      std::to_string(activity->activeEnd) + ", gap=" + std::to_string(activity->distanceBehindActive) +
                      ")");
    } else if (!isAgedForSpeech(chosen, activity)) {
      counters_.increment("deferred_pending_speech");
      deps_.log.debug("Delaying fragment background post-edit until speech settles (queuedInjection=" + flag(queued) +
                      ", pendingSpeech=" + flag(pendingSpeech) + ", candidate=" + chosen.key + ", reason=" +
                      chosen.reason + ")");
      // The fired timer was cleared above, so this call is not stopped by its own earlier
      // schedule. It resolves a candidate anew and waits at least 150 ms.
      scheduleDispatch("fragment pending speech", kFragmentPendingSpeechDelay);
      return;
    } else {
      const auto found = refreshCounts_.find(chosen.key);
      deps_.log.debug("Forcing aged candidate dispatch despite pending speech (candidate=" + chosen.key +
                      ", reason=" + chosen.reason +
                      ", refreshCount=" + std::to_string(found == refreshCounts_.end() ? 0 : found->second) + ")");
    }
  }
  if (queued || pendingSpeech) {
    deps_.log.debug("Dispatching post-edit optimistically despite busy state (queuedInjection=" + flag(queued) +
                    ", pendingSpeech=" + flag(pendingSpeech) + ", will stash response)");
  }
  // Checked again at firing time, since a commit or an apply after the timer was armed may have
  // started a new quiet period.
  if (quietDelay(chosen) == Duration::zero()) {
    pass.reset();
    // The candidate goes out with the current work version, and handledVersion_ is not advanced
    // here; markHandled does that.
    if (deps_.dispatch) deps_.dispatch(chosen, workVersion_);
    return;
  }
  scheduleDispatch("quiet window");
}

}  // namespace app
