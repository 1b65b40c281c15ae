#pragma once
// How a dispatch ends: the follow-up pass for work that arrived meanwhile,
// the backlog region next to the dispatched one, and, after a failed
// apply, retiring the candidate, retrying with back-off or giving up (the
// circuit breaker). A request that failed or a target read that missed
// ends as any other dispatch does: nothing is retried or marked handled.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/engine_link/corvane_client.h"
#include "app/postedit/background/candidates.h"
#include "app/postedit/background/request_content.h"
#include "app/postedit/background/shaping.h"
#include "app/store/records/focused_text_records.h"

namespace app {

class PostEditScheduler;

// One dispatch's view of the field and what its request carries.
struct PostEditDispatchSnapshot {
  std::string dispatchId{};
  std::int64_t version = 0;
  Text targetText{};
  // Document offsets of the shaped target.
  std::int64_t rangeStart = 0;
  std::int64_t rangeEnd = 0;
  // The caret (selection start) relative to rangeStart, within the target.
  std::int64_t anchorOffset = 0;
  std::string targetRevision{};
  std::string targetHash{};
  Text focusKey{};
  std::string triggerReason{};
  std::set<Text> windowIds{};
  ShapedTarget shaped{};
  RequestContent content{};
};

// "<length>:<hash>" of the target; the engine only echoes it.
std::string targetHashOf(TextView target);

// The request of a snapshot, keys as the engine takes them.
// An empty system prompt or user hints text leaves its key out.
CorvaneClient::DocumentPostEditRequest requestFor(const PostEditDispatchSnapshot& snapshot,
                                                  const std::string& systemPrompt = {},
                                                  const std::string& userHints = {});

// The snapshot steps that follow the target-range read: the field, the
// read's coverage and selection, drift, shaping, the refusals and
// deferrals, the caret's proximity and the request content. None sends
// nothing; each refusal marks, retires or reschedules as it must.
class SnapshotBuilder {
 public:
  static constexpr std::int64_t kAnchorBefore = 8;
  static constexpr std::int64_t kAnchorAfter = 512;
  static constexpr std::int64_t kAnchorAfterRelaxed = 5120;

  static std::optional<PostEditDispatchSnapshot> build(PostEditScheduler& service, const PostEditCandidate& candidate,
                                                       const std::string& dispatchId, std::int64_t version,
                                                       const FocusedTextInfo& read);
};

enum class PostEditApplyOutcome { appliedChanges, applyFailed, deferred, noChangesHandled, skipped };

struct DispatchEnd {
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
  static int extendStreak(PostEditScheduler& service, const PostEditCandidate& candidate);
};

}  // namespace app
