#include "app/postedit/background/apply_job.h"

#include <algorithm>

#include "app/postedit/background/apply.h"
#include "app/postedit/background/bounded_read.h"
#include "app/postedit/background/caret_restore.h"
#include "app/postedit/background/contiguity.h"
#include "app/postedit/background/post_edit_text.h"
#include "app/postedit/background/scheduling.h"
#include "base/regex.h"
#include "base/unicode.h"

namespace app {

void PostEditApplyJob::replay(const PostEditDispatchSnapshot& snapshot, const std::string& tag,
                              const std::string& reason) {
  PostEditScheduler& service = deps_.service;
  const PostEditCandidate candidate =
      buildReplayCandidate(service, snapshot.targetRevision, snapshot.rangeStart, snapshot.rangeEnd,
                           snapshot.content.allowApplyDuringSpeech, snapshot.focusKey, snapshot.windowIds, tag);
  service.replayQueue().enqueue(candidate, tag, service.now());
  service.scheduleDispatch(reason, ApplyDecisions::kReplayDelay);
}

QCoro::Task<PostEditApplyResult> PostEditApplyJob::apply(PostEditApplyRequest request) {
  PostEditScheduler& service = deps_.service;
  PostEditCounters& counters = service.counters();
  const PostEditLog& log = service.log();
  const PostEditDispatchSnapshot& snapshot = request.snapshot;
  const DocumentPostEditResponse& reply = request.reply;
  const std::vector<DocumentPostEditSpan>& edits = request.edits;
  const bool changed = reply->changed;
  PostEditApplyResult out;

  std::optional<FocusedTextInfo> live;
  if (deps_.readTarget) {
    auto reading = deps_.readTarget(snapshot);
    live = co_await reading;
  }
  if (!live || !BoundedReads::supportsRangeEdits(*live)) co_return out;
  const FocusedTextInfo& read = *live;
  const Text liveKey(base::unicode::strip(read->focusKey));
  if (!liveKey.empty()) service.trackFocusKey(liveKey, read->rootWindowHandle);
  if (!snapshot.focusKey.empty() && !liveKey.empty() && snapshot.focusKey != liveKey) {
    log.debug("Discarding background post-edit result: focus changed before apply (expected=" +
              toUtf8(snapshot.focusKey) + ", live=" + toUtf8(liveKey) + ")");
    service.markHandled(snapshot.version);
    out.outcome = PostEditApplyOutcome::noChangesHandled;
    co_return out;
  }

  PostEditCandidate probe;
  probe.focusKey = snapshot.focusKey;
  probe.start = snapshot.rangeStart;
  probe.end = snapshot.rangeEnd;
  const std::int64_t activeEnd = service.selector().candidateActivity(probe)->activeEnd;
  const std::int64_t caret = ApplyCaretChoice::liveCaret(read);
  const ApplyMetrics metrics = ApplyDecisions::metrics(activeEnd, caret, snapshot.rangeEnd,
                                                       static_cast<std::int64_t>(snapshot.targetText.size()), edits);
  if (metrics.activityGap < metrics.liveCaretGap) counters.increment("tail_advance_live_caret_dominates");
  const bool widened = snapshot.shaped.widened;
  if (ApplyDecisions::isLargeRestructure(metrics, changed, widened, request.latencyMs)) {
    counters.increment("rejected_large_restructure");
    if (widened) counters.increment("rejected_large_restructure_span_widened");
    log.info("Rejecting large-restructure background post-edit (dispatchId=" + snapshot.dispatchId +
             ", tailAdvance=" + std::to_string(metrics.tailAdvance) +
             ", targetLen=" + std::to_string(snapshot.targetText.size()) + ")");
    replay(snapshot, "large_restructure_replay", "large restructure replay");
    co_return out;
  }
  switch (ApplyDecisions::tailAdvance(metrics, changed, snapshot.triggerReason,
                                      snapshot.content.allowApplyDuringSpeech)) {
    case ApplyDecisions::TailAdvance::dropIdleFragment:
      counters.increment("tail_advanced_before_apply");
      counters.increment("dropped_tail_advanced");
      service.scheduleDispatch("tail advanced before apply", ApplyDecisions::kReplayDelay);
      co_return out;
    case ApplyDecisions::TailAdvance::replaySealed: {
      counters.increment("tail_advanced_before_apply");
      counters.increment("dropped_sealed_tail_advanced");
      const bool catastrophic = ApplyDecisions::catastrophic(metrics);
      if (catastrophic) counters.increment("dropped_sealed_tail_advanced_catastrophic");
      replay(snapshot, catastrophic ? "sealed_tail_advanced_catastrophic_replay" : "sealed_tail_advanced_replay",
             "sealed tail advanced replay");
      co_return out;
    }
    case ApplyDecisions::TailAdvance::proceed:
      counters.increment("tail_advanced_before_apply");
      break;
    case ApplyDecisions::TailAdvance::none:
      break;
  }

  const std::int64_t base = read->sliceBase();
  const auto length = static_cast<std::int64_t>(read->text.size());
  const std::int64_t cs = std::clamp(snapshot.rangeStart, base, base + length);
  const std::int64_t ce = std::clamp(snapshot.rangeEnd, base, base + length);
  if (cs >= ce) co_return out;
  const std::optional<TargetContiguity> found =
      checkTargetContiguity(service, read, maxReplyEditEnd(edits), ce, cs,
                            {snapshot.dispatchId, snapshot.targetText, snapshot.targetRevision});
  if (!found) co_return out;
  const TextView text = read->text;
  const std::int64_t liveEnd = found->liveEnd;
  if (changed) {
    for (const auto& [turnStart, turnEnd] : service.openTurns()) {
      if (found->start < found->end && turnStart < found->end && found->start < turnEnd) {
        counters.increment("discarded_open_turn");
        log.info("Discarding background post-edit result: target [" + std::to_string(found->start) + "," +
                 std::to_string(found->end) + ") intersects an open turn (dispatchId=" + snapshot.dispatchId +
                 "); the turn reconcile owns this text until it is sealed");
        co_return out;
      }
    }
    const TextView after = text.substr(static_cast<std::size_t>(std::min(liveEnd, length)));
    if (!snapshot.content.contextAfter.empty() && liveEnd < length &&
        !ApplyDecisions::contextAfterMatches(snapshot.content.contextAfter, after)) {
      counters.increment("stale_context_replayed");
      counters.increment("stale_context_replayed_long_snippet");
      log.debug("Discarding background post-edit result: context after target changed, dispatchId=" +
                snapshot.dispatchId);
      replay(snapshot, "stale_context_replay", "stale context exact replay");
      co_return out;
    }
    const std::int64_t i = read->toLocalOffset(found->start);
    if (!snapshot.content.contextBefore.empty() && i > 0 &&
        !ApplyDecisions::contextBeforeMatches(
            snapshot.content.contextBefore,
            text.substr(static_cast<std::size_t>(std::max<std::int64_t>(i - ApplyDecisions::kContextBefore, 0)),
                        static_cast<std::size_t>(i - std::max<std::int64_t>(i - ApplyDecisions::kContextBefore, 0))))) {
      counters.increment("stale_context_before_mismatch");
      log.debug("Discarding background post-edit result: context before target changed (dispatchId=" +
                snapshot.dispatchId + ")");
      replay(snapshot, "stale_context_before_replay", "stale context before exact replay");
      co_return out;
    }
    if (ApplyDecisions::openRightEdgeConflict(changed, snapshot.content.contextAfter, after, snapshot.targetText,
                                              edits)) {
      counters.increment("stale_open_right_edge_replayed");
      log.debug("Discarding background post-edit result: live tail appeared after open right edge (dispatchId=" +
                snapshot.dispatchId + ")");
      replay(snapshot, "open_right_edge_replay", "open right-edge exact replay");
      co_return out;
    }
  }
  if (!changed || edits.empty()) {
    service.markHandled(snapshot.version);
    service.noteApplied();
    service.correctedRegions().add(snapshot.rangeEnd, snapshot.rangeStart, snapshot.windowIds, service.now());
    service.raiseHighWaterMark(snapshot.rangeEnd);
    out.outcome = PostEditApplyOutcome::noChangesHandled;
    co_return out;
  }
  const bool activeSelection = read->selectionStart != read->selectionEnd;
  if (activeSelection &&
      !placeholderPattern().full_match(read->textBetween(read->selectionStart, read->selectionEnd))) {
    service.markHandled(snapshot.version);
    log.debug("Skipping background post-edit apply: active non-placeholder selection (marking version handled, "
              "cooldown=500ms)");
    out.outcome = PostEditApplyOutcome::noChangesHandled;
    co_return out;
  }

  // Placed in the live text, then through the guards.
  std::vector<RangeEdit> mapped;
  for (const LiveEdit& edit : mapEditsToLive(service, *found, read, snapshot.targetText, edits)) {
    mapped.push_back(rangeEditFor(edit));
  }
  GuardInputs inputs{.dispatchId = snapshot.dispatchId,
                     .targetText = snapshot.targetText,
                     .protectedSpans = snapshot.content.protectedSpans,
                     .commandSpans = snapshot.content.commandRanges,
                     .targetSpanWidened = widened};
  const PostEditGuardChain chain(counters, log, memory_);
  const PostEditGuardChain::Result guarded = chain.run(mapped, inputs, read, found->start);
  if (guarded.survivors.empty()) {
    service.markHandled(snapshot.version);
    out.outcome = PostEditApplyOutcome::noChangesHandled;
    co_return out;
  }

  const CaretRestoreMode mode = ApplyCaretChoice::chooseMode(service, activeSelection, read, true,
                                                             metrics.tailAdvance, snapshot.dispatchId);
  RangeApplyOptions options;
  options.caretRestoreMode = mode;
  options.forcePredictedRestore = mode == CaretRestoreMode::forcePredicted;
  options.verifyCaretRestore = mode == CaretRestoreMode::forcePredicted;
  options.source = RecentEditSource::backgroundPostEdit;
  options.maxBackwardCaretRestore = 96;
  options.targetStart = found->start;
  options.targetEnd = found->end;
  options.preflightRisk = widened || found->reanchored || metrics.tailAdvance >= 24;
  if (!activeSelection) {
    std::optional<std::int64_t> window;
    if (deps_.readLiveCaret) {
      auto reading = deps_.readLiveCaret();
      window = co_await reading;
    }
    options.caret = ApplyCaretChoice::chooseBase(service, read, window, found->end, snapshot.dispatchId);
  }
  auto applying = deps_.applier.applyEdits(guarded.survivors, read,
                                           U"Background post-edit[" + toText(snapshot.dispatchId) + U"]", options);
  RangeApplyResult result = co_await applying;
  if (!result.success) {
    const std::string reason =
        result.failureReason ? std::string(memberName(*result.failureReason)) : std::string("unknown");
    counters.increment("apply_failed_" + reason);
    log.debug("Background post-edit apply failed (dispatchId=" + snapshot.dispatchId + ", reason=" + reason + ")");
    if (result.failureReason == VerifiedRangeApplyFailureReason::caretRestoreVerificationFailed ||
        result.failureReason == VerifiedRangeApplyFailureReason::writeUnverified) {
      // The field may already hold part of the write: a retry would edit
      // text this pass can no longer vouch for.
      service.markHandled(snapshot.version);
      service.retire(snapshot.targetRevision);
      counters.increment(result.failureReason == VerifiedRangeApplyFailureReason::writeUnverified
                             ? "dropped_text_write_unverified"
                             : "dropped_caret_restore_verification");
      log.warning("Discarding background post-edit result after unverified mutation (reason=" + reason +
                  ", dispatchId=" + snapshot.dispatchId + ", targetRevision=" + snapshot.targetRevision + ")");
    }
    out.outcome = PostEditApplyOutcome::applyFailed;
    out.failureReason = reason;
    if (deps_.sync != nullptr) {
      auto resyncing = deps_.sync->resyncAfterTextPatternMutation(result, read, reason);
      co_await resyncing;
    }
    co_return out;
  }
  PostEditCorrections pairs;
  for (const RangeEdit& edit : result.appliedEdits) {
    memory_.remember(edit);
    if (!edit.expectedText.empty()) pairs.emplace_back(toUtf8(edit.expectedText), toUtf8(edit.replacement));
  }
  if (!pairs.empty() && deps_.publishPairs) deps_.publishPairs(pairs);
  const AppliedRange range = appliedRange(found->start, found->end, result.delta, metrics.restructureRatio, caret);
  recordSuccessfulApply(service, snapshot.version, range, snapshot.windowIds);
  if (range.restoredCaretPlausible(result.caret)) {
    if (deps_.sync != nullptr) {
      auto rebasing = deps_.sync->rebaseSessionAfterApply(result);
      co_await rebasing;
      auto syncing = deps_.sync->syncContextTailAfterApply(result);
      co_await syncing;
    }
  } else {
    counters.increment("suspicious_restore_rejected");
    log.warning("suspicious_restore_rejected: dispatchId=" + snapshot.dispatchId +
                ", restoredCaret=" + std::to_string(*result.caret) + ", liveCaretBefore=" + std::to_string(caret) +
                ", rangeStart=" + std::to_string(range.start) + ", correctedEnd=" + std::to_string(range.correctedEnd) +
                ", corridor=" + std::to_string(range.corridorLow) + "-" + std::to_string(range.corridorHigh));
    if (deps_.sync != nullptr) {
      auto rollingBack = deps_.sync->rollbackSuspiciousRestore(range.correctedEnd, read, caret, *result.caret);
      co_await rollingBack;
      auto resyncing = deps_.sync->resyncAfterTextPatternMutation(result, read, "suspicious_restore_rejected");
      co_await resyncing;
    }
  }
  log.info("Applied background post-edit: dispatchId=" + snapshot.dispatchId +
           ", editsApplied=" + std::to_string(result.appliedEdits.size()) + "/" + std::to_string(edits.size()) +
           ", totalDelta=" + std::to_string(result.delta) + ", requestLatencyMs=" + std::to_string(request.latencyMs) +
           ", highWaterMark=" + std::to_string(service.field().highWaterMark) + ", metrics=" + counters.summary());
  counters.increment("applied");
  if (snapshot.triggerReason == "coverage_gap" || snapshot.triggerReason == "owned_cleanup") {
    counters.increment("coverage_gap_applied");
    service.field().gapFailureCount = 0;
  }
  out.outcome =
      result.appliedEdits.empty() ? PostEditApplyOutcome::noChangesHandled : PostEditApplyOutcome::appliedChanges;
  co_return out;
}

}  // namespace app
