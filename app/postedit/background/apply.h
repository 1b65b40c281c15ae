#pragma once
// The decisions of applying one reply to the live field: its metrics (how
// far dictation ran on past the target, how much the reply rewrites), the
// refusals before the guards (a large restructure, a tail that advanced,
// changed context on either side, text that appeared after an open right
// edge), the replay candidate a refusal queues, and what a successful
// apply records: the snapshot's range, its end moved by the apply's total
// delta, as the candidates and the corrected regions count offsets.
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/engine_link/engine_event_records.h"
#include "app/postedit/background/candidates.h"

namespace app {

class PostEditScheduler;

struct ApplyMetrics {
  std::int64_t activityGap = 0;
  std::int64_t liveCaretGap = 0;
  std::int64_t tailAdvance = 0;
  std::int64_t netSignedDelta = 0;
  std::int64_t netAbsoluteDelta = 0;
  double restructureRatio = 0;
};

class ApplyDecisions {
 public:
  static constexpr double kLargeRestructureRatio = 0.3;
  static constexpr std::int64_t kLargeRestructureTail = 24;
  static constexpr std::int64_t kLargeRestructureLatencyMs = 3000;
  static constexpr std::int64_t kTailHandled = 200;
  static constexpr std::int64_t kTailCatastrophic = 512;
  static constexpr std::int64_t kSmallDelta = 8;
  static constexpr double kSmallRestructure = 0.15;
  static constexpr std::int64_t kContextAfterSnapshot = 120;
  static constexpr std::int64_t kContextAfterLive = 320;
  static constexpr std::int64_t kContextBefore = 60;
  static constexpr std::int64_t kSharedEdge = 8;
  static constexpr std::int64_t kOpenRightEdgeTail = 48;
  static constexpr std::int64_t kCorridorMargin = 128;
  static constexpr std::int64_t kLargeApplyDelta = 15;
  static constexpr double kLargeApplyRatio = 0.25;
  static constexpr std::chrono::milliseconds kReplayDelay{500};

  // `activeEnd` is where dictation is writing in the target's field.
  static ApplyMetrics metrics(std::int64_t activeEnd, std::int64_t liveCaret, std::int64_t rangeEnd,
                              std::int64_t targetLength, const std::vector<DocumentPostEditSpan>& edits);

  static bool isLargeRestructure(const ApplyMetrics& m, bool changed, bool spanWidened, std::int64_t latencyMs);

  enum class TailAdvance { none, dropIdleFragment, replaySealed, proceed };
  static TailAdvance tailAdvance(const ApplyMetrics& m, bool changed, const std::string& triggerReason,
                                 bool allowApplyDuringSpeech);
  static bool catastrophic(const ApplyMetrics& m) { return m.tailAdvance > kTailCatastrophic; }

  // "\r\n" and "\r" as "\n", U+00A0 as a space, U+200B and U+FEFF gone,
  // whitespace runs one space, trimmed.
  static Text normalizeContext(TextView text);
  // `liveAfter` is the read text from the target's live end on.
  static bool contextAfterMatches(TextView snapshotAfter, TextView liveAfter);
  // `liveBefore` is up to 60 characters before the target's live start.
  static bool contextBeforeMatches(TextView snapshotBefore, TextView liveBefore);

  struct OpenRightEdge {
    Text oldText;
    Text newText;
    Text liveTail;
  };
  // Text that appeared after a target the reply extends at its right edge.
  static std::optional<OpenRightEdge> openRightEdgeConflict(bool changed, TextView contextAfter, TextView liveAfter,
                                                            TextView targetText,
                                                            const std::vector<DocumentPostEditSpan>& edits);
};

// What the apply marks.
struct AppliedRange {
  // The snapshot's rangeStart and the corrected end C = rangeEnd + total
  // delta.
  std::int64_t start = 0;
  std::int64_t correctedEnd = 0;
  // The caret may end in [low, high] without being suspicious.
  std::int64_t corridorLow = 0;
  std::int64_t corridorHigh = 0;
  bool large = false;

  bool restoredCaretPlausible(std::optional<std::int64_t> restored) const {
    return !restored || (*restored >= corridorLow && *restored <= corridorHigh);
  }
};

AppliedRange appliedRange(std::int64_t rangeStart, std::int64_t rangeEnd, std::int64_t totalDelta,
                          double restructureRatio, std::int64_t liveCaret);

// The bookkeeping of a successful apply: the version handled, the region
// corrected, the high-water mark and, for a large apply, the cooldown
// stamp.
void recordSuccessfulApply(PostEditScheduler& service, std::int64_t version, const AppliedRange& range,
                           const std::set<Text>& windowIds);

// The exact range of a refused reply, queued to be dispatched again.
PostEditCandidate buildReplayCandidate(PostEditScheduler& service, const std::string& targetRevision,
                                       std::int64_t rangeStart, std::int64_t rangeEnd, bool allowApplyDuringSpeech,
                                       const Text& focusKey, const std::set<Text>& windowIds, const std::string& tag);

}  // namespace app
