/*
 * Weighs whether a reply still fits a field that may have changed since its snapshot, and records
 * the outcome. The metrics are computed first, and the restructure and tail checks read them; the
 * context checks compare snapshot text with live text on their own. These decisions are static and
 * keep no state. The recording and replay functions work on the scheduler: an applied range
 * updates its marks, while a refused one becomes a new candidate.
 */
#include "app/postedit/background/apply.h"

#include <algorithm>
#include <cstdlib>

#include "app/postedit/background/scheduling.h"
#include "base/unicode.h"

namespace app {

// Signed deltas can cancel out while absolute ones add up. Replacing 3 characters by 5 and
// deleting 2 elsewhere gives a signed delta of 0 and an absolute one of 4; for a target of 20
// characters the ratio is 0.2.
ApplyMetrics ApplyDecisions::metrics(std::int64_t activeEnd, std::int64_t liveCaret, std::int64_t rangeEnd,
                                     std::int64_t targetLength, const std::vector<DocumentPostEditSpan>& edits) {
  ApplyMetrics m;
  m.activityGap = activeEnd - rangeEnd;
  // Floored at 0, so a caret before the range end cannot make the tail advance negative, even when
  // the activity gap is.
  m.liveCaretGap = liveCaret - rangeEnd >= 1 ? liveCaret - rangeEnd : 0;
  m.tailAdvance = std::max(m.activityGap, m.liveCaretGap);
  for (const DocumentPostEditSpan& edit : edits) {
    const std::int64_t replaced = edit->start < edit->end ? edit->end - edit->start : 0;
    const std::int64_t delta = static_cast<std::int64_t>(edit->replacementText.size()) - replaced;
    m.netSignedDelta += delta;
    m.netAbsoluteDelta += std::llabs(delta);
  }
  // A target of 0 or 1 characters gets ratio 0, which avoids the division by zero and keeps tiny
  // targets from counting as restructured.
  m.restructureRatio =
      targetLength > 1 ? static_cast<double>(m.netAbsoluteDelta) / static_cast<double>(targetLength) : 0.0;
  return m;
}

// A high ratio alone is not enough. Ratio 0.4 with tail 10, latency 2000 and no widening passes;
// the same reply with tail 24 is a large restructure.
bool ApplyDecisions::isLargeRestructure(const ApplyMetrics& m, bool changed, bool spanWidened,
                                        std::int64_t latencyMs) {
  return changed && m.restructureRatio > kLargeRestructureRatio &&
         (spanWidened || m.tailAdvance >= kLargeRestructureTail || latencyMs > kLargeRestructureLatencyMs);
}

ApplyDecisions::TailAdvance ApplyDecisions::tailAdvance(const ApplyMetrics& m, bool changed,
                                                       const std::string& triggerReason,
                                                       bool allowApplyDuringSpeech) {
  if (!changed || m.tailAdvance <= kTailHandled) return TailAdvance::none;
  // This must precede the next test, which would turn the same case into a replay because applying
  // during speech is not allowed.
  if (triggerReason == "idle_fragment" && !allowApplyDuringSpeech) return TailAdvance::dropIdleFragment;
  // What proceeds is a small edit with a tail of 201 to 512. With speech allowed, tail 300, delta
  // 3 and ratio 0.05 proceed; a delta of 8 is replayed.
  if (catastrophic(m) || std::llabs(m.netSignedDelta) >= kSmallDelta || !allowApplyDuringSpeech ||
      m.restructureRatio >= kSmallRestructure) {
    return TailAdvance::replaySealed;
  }
  return TailAdvance::proceed;
}

Text ApplyDecisions::normalizeContext(TextView text) {
  Text unified;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'\r') {
      unified += U'\n';
      if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    } else if (c == U'\u00A0') {
      unified += U' ';
    } else if (c != U'\u200B' && c != U'\uFEFF') {
      unified += c;
    }
  }
  Text out;
  bool inRun = false;
  for (char32_t c : unified) {
    if (base::unicode::is_whitespace(c)) {
      inRun = true;
      continue;
    }
    // The space is written only when a further character follows, which trims both ends without a
    // separate step.
    if (inRun && !out.empty()) out += U' ';
    inRun = false;
    out += c;
  }
  return out;
}

// The live side is cut longer than the snapshot side, so the snapshot is still found when some
// text was inserted ahead of it.
bool ApplyDecisions::contextAfterMatches(TextView snapshotAfter, TextView liveAfter) {
  const Text snapshot = normalizeContext(snapshotAfter.substr(0, static_cast<std::size_t>(kContextAfterSnapshot)));
  const Text live = normalizeContext(liveAfter.substr(0, static_cast<std::size_t>(kContextAfterLive)));
  if (snapshot.empty()) return live.empty();
  if (live.starts_with(snapshot) || live.find(snapshot) != Text::npos) return true;
  const std::size_t need = std::min<std::size_t>(static_cast<std::size_t>(kSharedEdge), snapshot.size());
  std::size_t shared = 0;
  while (shared < snapshot.size() && shared < live.size() && snapshot[shared] == live[shared]) ++shared;
  // Failing a full match, a common start of 8 characters is enough: "we meet today" and "we meet
  // Monday" share "we meet " and match.
  return shared >= need;
}

bool ApplyDecisions::contextBeforeMatches(TextView snapshotBefore, TextView liveBefore) {
  const std::size_t keep = static_cast<std::size_t>(kContextBefore);
  const TextView tail = snapshotBefore.size() > keep ? snapshotBefore.substr(snapshotBefore.size() - keep) : snapshotBefore;
  const Text snapshot = normalizeContext(tail);
  const Text live = normalizeContext(liveBefore);
  // Unlike the check after the target, an empty snapshot accepts whatever stands before it now.
  if (snapshot.empty() || live.ends_with(snapshot)) return true;
  const std::size_t need = std::min<std::size_t>(static_cast<std::size_t>(kSharedEdge), snapshot.size());
  std::size_t shared = 0;
  // Compares backwards from the target's edge; the two size tests come first to keep the indexes
  // from wrapping below zero.
  while (shared < snapshot.size() && shared < live.size() &&
         snapshot[snapshot.size() - 1 - shared] == live[live.size() - 1 - shared]) {
    ++shared;
  }
  return shared >= need;
}

std::optional<ApplyDecisions::OpenRightEdge> ApplyDecisions::openRightEdgeConflict(
    bool changed, TextView contextAfter, TextView liveAfter, TextView targetText,
    const std::vector<DocumentPostEditSpan>& edits) {
  // The right edge is open only if the snapshot had nothing after the target; text must have
  // appeared there since.
  if (!changed || edits.empty() || !contextAfter.empty() || liveAfter.empty()) return std::nullopt;
  const TextView tail = base::unicode::strip(liveAfter.substr(0, static_cast<std::size_t>(kOpenRightEdgeTail)));
  if (tail.empty()) return std::nullopt;
  const auto length = static_cast<std::int64_t>(targetText.size());
  for (const DocumentPostEditSpan& edit : edits) {
    // Only an edit touching the target's end can collide with the new text. The range tests also
    // keep the start valid for substr below.
    if (edit->start < 0 || edit->start > edit->end || edit->end != length) continue;
    // Replacements that do not grow are passed over. In "see you", replacing 4..7 by "yourself" is
    // reported, with "you" as the old text.
    if (edit->end - edit->start >= static_cast<std::int64_t>(edit->replacementText.size())) continue;
    return OpenRightEdge{Text(targetText.substr(static_cast<std::size_t>(edit->start))), edit->replacementText,
                         Text(tail)};
  }
  return std::nullopt;
}

// For range 100..140, delta 20 and caret 150, the corrected end is 160 and the corridor runs from
// -28 to 288. The delta alone makes it large, as 20 reaches 15.
AppliedRange appliedRange(std::int64_t rangeStart, std::int64_t rangeEnd, std::int64_t totalDelta,
                          double restructureRatio, std::int64_t liveCaret) {
  AppliedRange out;
  out.start = rangeStart;
  out.correctedEnd = rangeEnd + totalDelta;
  out.corridorLow = std::min(liveCaret, rangeStart) - ApplyDecisions::kCorridorMargin;
  out.corridorHigh = std::max(liveCaret, out.correctedEnd) + ApplyDecisions::kCorridorMargin;
  out.large = std::llabs(totalDelta) >= ApplyDecisions::kLargeApplyDelta ||
              restructureRatio >= ApplyDecisions::kLargeApplyRatio;
  return out;
}

void recordSuccessfulApply(PostEditScheduler& service, std::int64_t version, const AppliedRange& range,
                           const std::set<Text>& windowIds) {
  service.markHandled(version);
  service.noteApplied();
  service.correctedRegions().add(range.correctedEnd, range.start, windowIds, service.now());
  // The mark uses the corrected end, since the text after the range has moved by the delta.
  service.raiseHighWaterMark(range.correctedEnd);
  if (range.large) {
    service.stampLargeApply(range.start, range.correctedEnd);
    service.counters().increment("bpe_large_apply_region_stamped");
  }
}

PostEditCandidate buildReplayCandidate(PostEditScheduler& service, const std::string& targetRevision,
                                       std::int64_t rangeStart, std::int64_t rangeEnd, bool allowApplyDuringSpeech,
                                       const Text& focusKey, const std::set<Text>& windowIds, const std::string& tag) {
  // Wall-clock microseconds in the key tell apart repeated refusals of the same range, while
  // eligibility uses the scheduler's own clock.
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(service.wallNow().time_since_epoch()).count();
  PostEditCandidate candidate;
  candidate.key = "replay_" + targetRevision + "_" + std::to_string(rangeStart) + "_" + std::to_string(rangeEnd) +
                  "_" + std::to_string(micros);
  candidate.start = rangeStart;
  candidate.end = rangeEnd;
  candidate.eligibleAt = service.now();
  candidate.allowApplyDuringSpeech = allowApplyDuringSpeech;
  candidate.focusKey = focusKey;
  candidate.reason = tag;
  // Windows that are no longer eligible are left out, so the candidate may carry fewer than
  // `windowIds` names.
  for (const RecentEditWindow& window : service.selector().eligibleWindows()) {
    if (windowIds.contains(window->id)) candidate.windows.push_back(window);
  }
  return candidate;
}

}  // namespace app
