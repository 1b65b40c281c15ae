#pragma once
// How a dispatch ends: the follow-up pass for work that arrived meanwhile,
// the backlog region next to the dispatched one, and, after a failure,
// retiring the candidate, retrying with back-off or giving up (the circuit
// breaker). A request that failed (the engine down, a time-out) counts in
// the same streak as a failed apply: without it an unreachable engine
// would be asked again at every idle poll, each time after reading the
// user's field.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/postedit/background/candidates.h"

namespace app {

class PostEditScheduler;

enum class PostEditApplyOutcome { appliedChanges, applyFailed, deferred, noChangesHandled, skipped };

struct DispatchEnd {
  // The engine request failed (no reply at all).
  bool requestFailed = false;
  // The reply changed something and listed edits.
  bool replyHadEdits = false;
  std::optional<PostEditApplyOutcome> outcome{};
  // The applier's reason for a failed apply ("selectionFailed", ...).
  std::optional<std::string> applyFailureReason{};
};

class DispatchEnding {
 public:
  static constexpr int kMaxAttempts = 3;
  static constexpr std::chrono::milliseconds kBackoffBase{500};
  static constexpr std::chrono::milliseconds kBackoffMax{5000};
  static constexpr std::chrono::milliseconds kDeterministicRefresh{120};
  static constexpr std::int64_t kBacklogJoinDistance = 40;

  // The back-off before attempt `count` + 1: 500 ms, then 1000 ms.
  static std::chrono::milliseconds backoff(int count);
  static bool deterministicFailure(const std::string& reason);

  // The closing steps of a dispatch of `candidate`, begun while
  // `handledAtStart` was the handled version.
  static void finish(PostEditScheduler& service, const PostEditCandidate& candidate, std::int64_t handledAtStart,
                     const DispatchEnd& end);
  // A fragment of eligible windows the dispatch left out, next to it;
  // raises the work version and schedules "backlog region" when found.
  static void scheduleBacklogCandidate(PostEditScheduler& service);

 private:
  static void applyFailed(PostEditScheduler& service, const PostEditCandidate& candidate, const std::string& reason);
  static void requestFailed(PostEditScheduler& service, const PostEditCandidate& candidate);
  static int extendStreak(PostEditScheduler& service, const PostEditCandidate& candidate);
};

}  // namespace app
