#pragma once
// What the background post-edit cleans up next: the candidate record, the
// sentence ends it cuts at, the recently corrected regions that keep a
// stretch from being sent twice, the dispatch log's stale-sweep decision
// and the selector that turns the edit ledger's windows (or a replay, or
// an uncovered gap of dictated text) into one candidate. Field offsets
// count code points, as the ledger records them. No Qt types; times come
// from the engine clock.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/store/records/injection_records.h"

namespace app {

class EngineClock;
class PostEditCounters;
class ReplayQueueManager;
class VoiceOwnedRanges;

using PostEditInstant = std::chrono::steady_clock::time_point;

// One region proposed for a post-edit.
struct PostEditCandidate {
  // "<first window>_<last window>_<start>_<end>", "coverage_gap_...",
  // "pause_gap_..." or "replay_..." (a replay).
  std::string key;
  std::int64_t start = 0;
  std::int64_t end = 0;
  // When the text counts as settled: the base of the quiet window.
  PostEditInstant eligibleAt{};
  bool allowApplyDuringSpeech = false;
  // "sealed_sentence", "idle_fragment", "pause_fragment", "coverage_gap"
  // or a replay reason.
  std::string reason;
  std::string profile = "sealed_local";
  Text focusKey;
  // Ordered by start; empty for gaps.
  std::vector<RecentEditWindow> windows;
  bool anchorRelaxed = false;

  std::int64_t length() const { return end - start; }
  bool isReplay() const { return key.starts_with("replay_"); }
};

// The offsets just past each sentence end of `text` (a ".", "!" or "?" not
// between two ASCII digits, with its closing brackets and quotes, followed
// by whitespace or the end), in text order.
std::vector<std::int64_t> findSentenceStarts(TextView text);

struct CorrectedRegion {
  std::int64_t start = 0;
  std::int64_t end = 0;
  PostEditInstant correctedAt{};
  std::set<Text> windowIds;
};

// The regions recently post-edited in the field: at most 20, each
// forgotten 8 s after it was corrected.
class RecentCorrectedRegions {
 public:
  static constexpr std::size_t kMaxRegions = 20;
  static constexpr std::chrono::seconds kLifetime{8};

  void add(std::int64_t end, std::int64_t start, std::set<Text> windowIds, PostEditInstant now);
  std::vector<CorrectedRegion> sorted(PostEditInstant now);
  // Why the candidate is already covered, or none.
  std::optional<std::string> overlapReason(const PostEditCandidate& candidate, PostEditInstant now);
  void clear() { regions_.clear(); }

 private:
  void prune(PostEditInstant now);

  std::deque<CorrectedRegion> regions_;
};

// Recent dispatches, the pause sweep and how far the field is known to
// reach.
class PostEditDispatchLog {
 public:
  static constexpr std::chrono::seconds kKeep{90};
  static constexpr std::size_t kMaxDispatches = 80;
  static constexpr std::int64_t kStaleSweepMinimumExtent = 200;
  static constexpr std::chrono::seconds kStaleSweepAfterApply{6};

  void recordDispatch(PostEditInstant now);
  std::size_t dispatches() const { return dispatchTimes_.size(); }
  void raiseKnownExtent(std::int64_t extent) { knownExtent_ = std::max(knownExtent_, extent); }
  void setKnownExtent(std::int64_t extent) { knownExtent_ = extent; }
  void armPauseSweep(bool armed) { pauseSweepArmed_ = armed; }
  bool pauseSweepArmed() const { return pauseSweepArmed_; }
  void setLastAppliedAt(PostEditInstant at) { lastAppliedAt_ = at; }
  // Whether earlier dictated text is due for a coverage sweep; with fresh
  // windows waiting (fresh priority) never.
  bool shouldStaleSweep(bool freshPriority, PostEditInstant now, PostEditCounters& counters) const;
  void reset();

 private:
  std::deque<PostEditInstant> dispatchTimes_;
  std::int64_t knownExtent_ = 0;
  bool pauseSweepArmed_ = false;
  std::optional<PostEditInstant> lastAppliedAt_;
};

// Where the dictated text stands: the ledger's windows and its newest
// dictated span.
class PostEditLedgerView {
 public:
  virtual ~PostEditLedgerView() = default;
  // Newest first.
  virtual std::vector<RecentEditWindow> windowsSnapshot() const = 0;
  virtual std::optional<std::pair<std::int64_t, std::int64_t>> lastTurnRange() const = 0;
};

// The ranges of turns the engine has not sealed yet.
class TurnTracker {
 public:
  virtual ~TurnTracker() = default;
  virtual std::vector<std::pair<std::int64_t, std::int64_t>> openTurnRanges() const = 0;
};

// The per-field state candidate selection reads and writes; the scheduler
// owns it and clears the per-field part on a field change.
struct CandidateFieldState {
  Text trackedFocusKey;
  std::optional<std::int64_t> trackedRootWindowHandle;
  // Largest end corrected by an applied edit; 0 = none.
  std::int64_t highWaterMark = 0;
  // Caret (or selection start) of the last snapshot; 0 = none.
  std::int64_t lastAnchorOffset = 0;
  std::set<std::string> retiredCandidateKeys;
  std::set<Text> deferredOpenTurnWindowIds;
  std::optional<std::int64_t> lastGapStart;
  std::optional<PostEditInstant> lastCoverageGapAt;
  int gapFailureCount = 0;
  std::optional<PostEditInstant> lastCommitAt;
  std::optional<PostEditInstant> lastTokenActivityAt;
  std::optional<PostEditInstant> pauseStartedAt;
};

struct CandidateSelectorDeps {
  const PostEditLedgerView& ledger;
  const TurnTracker& turns;
  const VoiceOwnedRanges& voiceOwned;
  ReplayQueueManager& replay;
  RecentCorrectedRegions& corrected;
  PostEditDispatchLog& dispatchLog;
  PostEditCounters& counters;
  const EngineClock& clock;
  // A dictation burst is active.
  std::function<bool()> burstActive;
  std::function<void(std::string_view)> debug;
};

class CandidateSelector {
 public:
  static constexpr std::chrono::milliseconds kSentenceSettle{500};
  static constexpr std::chrono::milliseconds kFragmentIdle{2500};
  static constexpr std::chrono::milliseconds kStructuralBreakSettle{1800};
  static constexpr std::int64_t kClusterJoinDistance = 40;
  static constexpr std::int64_t kClusterMaxSpan = 4000;
  static constexpr std::size_t kClusterMaxWindows = 10;
  static constexpr std::chrono::seconds kSetAsideMaxAge{10};
  static constexpr std::int64_t kSetAsideMaxDistance = 200;
  static constexpr std::int64_t kSentenceSpan = 1200;
  static constexpr std::int64_t kSentenceSpanMax = 2400;
  static constexpr std::int64_t kFragmentSpan = 800;
  static constexpr std::int64_t kLiveTailClearance = 40;
  static constexpr std::int64_t kTrailingDistance = 200;
  static constexpr std::int64_t kOrphanDistance = 512;
  static constexpr std::int64_t kTouchDistance = 24;
  static constexpr int kGapFailureLimit = 5;
  static constexpr std::int64_t kGapMinimum = 250;
  static constexpr std::int64_t kGapMaximum = 500;
  static constexpr std::chrono::seconds kCoverageGapSpacing{3};

  CandidateSelector(CandidateSelectorDeps deps, CandidateFieldState& state);

  // While one lives, the ledger is read once: the windows of one
  // synchronous pass (a schedule, a timer body) cannot change under it.
  class Pass {
   public:
    explicit Pass(CandidateSelector& selector) : selector_(selector) { ++selector_.passDepth_; }
    ~Pass() {
      if (--selector_.passDepth_ == 0) selector_.cache_.reset();
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    CandidateSelector& selector_;
  };

  // Forgets what the running pass read of the ledger.
  void invalidate() { cache_.reset(); }
  std::optional<PostEditCandidate> resolveCandidate();
  BackgroundCandidateActivity candidateActivity(const PostEditCandidate& candidate) const;
  // The field windows (dictation commits and macro inserts of the current
  // field, newest first) that overlap no open turn.
  std::vector<RecentEditWindow> eligibleWindows();
  std::vector<RecentEditWindow> windowsSinceNewest() const;
  Text currentFocusKey() const;
  // The unfinished tail of a cluster ordered by start, up to its end.
  PostEditCandidate fragmentCandidate(std::int64_t clusterStart, std::int64_t clusterEnd,
                                      const std::vector<RecentEditWindow>& cluster) const;
  // The eligible windows that make one stretch of fresh dictation, ordered
  // by start.
  std::vector<RecentEditWindow> windowCluster(const std::vector<RecentEditWindow>& eligible) const;
  // Whether the candidate's range comes within 24 characters of the two
  // newest eligible windows.
  bool touchesRecentWindows(const PostEditCandidate& candidate, const std::vector<RecentEditWindow>& eligible) const;
  // The end is at least 40 before where dictation is writing.
  bool clearOfLiveTail(std::int64_t end, const TextView& focusKey) const;

 private:
  struct ActivityBase {
    std::int64_t activeStart = 0;
    std::int64_t activeEnd = 0;
  };
  ActivityBase activityBase(const TextView& focusKey) const;
  std::vector<RecentEditWindow> eligibleFrom(const std::vector<RecentEditWindow>& fieldWindows) const;
  std::optional<PostEditCandidate> replayCandidate(const std::vector<RecentEditWindow>& eligible);
  std::optional<PostEditCandidate> sentenceCandidate(const std::vector<RecentEditWindow>& cluster, const Text& text,
                                                     const std::vector<std::int64_t>& ends,
                                                     std::size_t endIndex) const;
  std::optional<PostEditCandidate> pauseGapCandidate();
  std::optional<PostEditCandidate> coverageGapCandidate();
  std::optional<std::pair<std::int64_t, std::int64_t>> voiceOwnedGap(std::int64_t anchor,
                                                                     std::optional<std::int64_t> preferredStart);
  std::optional<std::pair<std::int64_t, std::int64_t>> gapBelowHighWaterMark();
  PostEditCandidate gapCandidate(const std::string& prefix, std::int64_t start, std::int64_t end) const;
  bool usable(const PostEditCandidate& candidate);
  PostEditInstant now() const;
  PostEditInstant instantOf(const TimePoint& recordedAt) const;
  std::int64_t epochMicros() const;
  void debug(const std::string& line) const {
    if (deps_.debug) deps_.debug(line);
  }

  struct Cache {
    std::vector<RecentEditWindow> ledger;
    std::optional<std::vector<RecentEditWindow>> field;
    std::optional<std::vector<RecentEditWindow>> eligible;
  };
  // The ledger's windows, newest first (read once per pass).
  const std::vector<RecentEditWindow>& ledgerWindows() const;
  const std::vector<RecentEditWindow>& eligibleCached() const;

  CandidateSelectorDeps deps_;
  CandidateFieldState& state_;
  int passDepth_ = 0;
  mutable std::optional<Cache> cache_;
};

}  // namespace app
