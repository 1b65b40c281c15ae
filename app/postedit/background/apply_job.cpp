#include "app/postedit/background/apply_job.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/postedit/background/apply.h"
#include "app/postedit/background/bounded_read.h"
#include "app/postedit/background/caret_restore.h"
#include "app/postedit/background/contiguity.h"
#include "app/postedit/background/post_edit_text.h"
#include "app/postedit/background/scheduling.h"
#include "base/regex.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {
namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

std::string ratio(double value) {
  char out[32];
  std::snprintf(out, sizeof out, "%.3f", value);
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += ',';
    out += part;
  }
  return out;
}

// Field and model texts appear by their shape.
std::string shape(TextView text) { return "\"" + base::text_shape(text) + "\""; }

QCoro::Task<std::optional<OffsetRange>> ready(std::optional<OffsetRange> range) { co_return range; }

}  // namespace

void PostEditApplyJob::replay(const PostEditDispatchSnapshot& snapshot, const std::string& tag) {
  PostEditScheduler& service = deps_.service;
  const PostEditCandidate candidate =
      buildReplayCandidate(service, snapshot.targetRevision, snapshot.rangeStart, snapshot.rangeEnd,
                           snapshot.content.allowApplyDuringSpeech, snapshot.focusKey, snapshot.windowIds, tag);
  service.replayQueue().enqueue(candidate, tag, service.now());
}

bool PostEditApplyJob::refuseOpenRightEdge(const PostEditApplyRequest& request, const FocusedTextInfo& read,
                                           std::int64_t liveEnd) {
  const PostEditDispatchSnapshot& snapshot = request.snapshot;
  const TextView text = read->text;
  const auto length = static_cast<std::int64_t>(text.size());
  const TextView after = text.substr(static_cast<std::size_t>(std::clamp<std::int64_t>(liveEnd, 0, length)));
  const std::optional<ApplyDecisions::OpenRightEdge> conflict = ApplyDecisions::openRightEdgeConflict(
      request.reply->changed, snapshot.content.contextAfter, after, snapshot.targetText, request.edits);
  if (!conflict) return false;
  replay(snapshot, "open_right_edge_replay");
  deps_.service.counters().increment("stale_open_right_edge_replayed");
  deps_.service.log().debug("Discarding background post-edit result: live tail appeared after open right edge (old=" +
                            shape(conflict->oldText) + ", new=" + shape(conflict->newText) +
                            ", liveTail=" + shape(conflict->liveTail) + ", dispatchId=" + snapshot.dispatchId + ")");
  deps_.service.scheduleDispatch("open right-edge exact replay", ApplyDecisions::kReplayDelay);
  return true;
}

QCoro::Task<PostEditApplyResult> PostEditApplyJob::apply(PostEditApplyRequest request) {
  PostEditScheduler& service = deps_.service;
  PostEditCounters& counters = service.counters();
  const PostEditLog& log = service.log();
  const PostEditDispatchSnapshot& snapshot = request.snapshot;
  const DocumentPostEditResponse& reply = request.reply;
  const std::vector<DocumentPostEditSpan>& edits = request.edits;
  const bool changed = reply->changed;
  const bool allowDuringSpeech = snapshot.content.allowApplyDuringSpeech;
  PostEditApplyResult out;

  if (allowDuringSpeech && service.burstActive()) {
    log.debug("Applying sealed background post-edit while speech is pending (dispatchId=" + snapshot.dispatchId +
              ", reason=" + snapshot.triggerReason + ")");
  }
  // The range-read cache may answer when it holds this very range, at this
  // version and in this field (and only while its read is under 500 ms
  // old); anything else is read afresh.
  const bool cached = snapshot.version == service.workVersion() && deps_.rangeReadCache != nullptr &&
                      deps_.rangeReadCache->holds(snapshot.rangeStart, snapshot.rangeEnd, snapshot.version,
                                                  snapshot.focusKey);
  if (cached) counters.increment("bpe_apply_allows_rate_limited_range_read");
  std::optional<FocusedTextInfo> live;
  if (deps_.readTarget) {
    auto reading = deps_.readTarget(snapshot, !cached);
    live = co_await reading;
  }
  if (!live || !BoundedReads::supportsRangeEdits(*live)) co_return out;
  const FocusedTextInfo& read = *live;
  const Text liveKey(base::unicode::strip(read->focusKey));
  if (!liveKey.empty()) service.trackFocusKey(liveKey, read->rootWindowHandle);
  if (!snapshot.focusKey.empty() && !liveKey.empty() && snapshot.focusKey != liveKey) {
    log.debug("Discarding background post-edit result: focus changed before apply (expected=" +
              focusKeyForLog(snapshot.focusKey) + ", live=" + focusKeyForLog(liveKey) + ")");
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

  const std::int64_t base = read->sliceBase();
  const auto length = static_cast<std::int64_t>(read->text.size());
  const std::int64_t cs = std::clamp(snapshot.rangeStart, base, base + length);
  const std::int64_t ce = std::clamp(snapshot.rangeEnd, base, base + length);
  const ContiguityTarget target{snapshot.dispatchId, snapshot.targetText, snapshot.targetRevision};
  // Text that appeared past an open right edge is looked for before the
  // size and tail refusals, which would otherwise replay a reply that
  // cannot apply.
  if (cs < ce) {
    const std::optional<TargetContiguity> early = checkTargetContiguity(service, read, maxReplyEditEnd(edits), ce, cs, target);
    if (early && refuseOpenRightEdge(request, read, early->liveEnd)) co_return out;
  }

  const bool widened = snapshot.shaped.widened;
  if (ApplyDecisions::isLargeRestructure(metrics, changed, widened, request.latencyMs)) {
    counters.increment("rejected_large_restructure");
    if (widened) counters.increment("rejected_large_restructure_span_widened");
    replay(snapshot, "large_restructure_replay");
    log.info("Rejecting large-restructure background post-edit (dispatchId=" + snapshot.dispatchId +
             ", restructureRatio=" + ratio(metrics.restructureRatio) +
             ", tailAdvance=" + std::to_string(metrics.tailAdvance) +
             ", targetLen=" + std::to_string(snapshot.targetText.size()) + ", targetSpanWidened=" + flag(widened) +
             ", requestLatencyMs=" + std::to_string(request.latencyMs) + ")");
    service.scheduleDispatch("large restructure replay", ApplyDecisions::kReplayDelay);
    co_return out;
  }
  const ApplyDecisions::TailAdvance tail =
      ApplyDecisions::tailAdvance(metrics, changed, snapshot.triggerReason, allowDuringSpeech);
  if (tail != ApplyDecisions::TailAdvance::none) counters.increment("tail_advanced_before_apply");
  const std::string delta = std::to_string(metrics.netSignedDelta);
  switch (tail) {
    case ApplyDecisions::TailAdvance::dropIdleFragment:
      counters.increment("dropped_tail_advanced");
      log.debug("Discarding background post-edit result: live tail advanced materially before apply (dispatchId=" +
                snapshot.dispatchId + ", rangeEnd=" + std::to_string(snapshot.rangeEnd) +
                ", gap=" + std::to_string(metrics.tailAdvance) +
                ", activityGap=" + std::to_string(metrics.activityGap) +
                ", liveCaretGap=" + std::to_string(metrics.liveCaretGap) + ")");
      service.scheduleDispatch("tail advanced before apply", ApplyDecisions::kReplayDelay);
      co_return out;
    case ApplyDecisions::TailAdvance::replaySealed: {
      counters.increment("dropped_sealed_tail_advanced");
      const bool catastrophic = ApplyDecisions::catastrophic(metrics);
      if (catastrophic) counters.increment("dropped_sealed_tail_advanced_catastrophic");
      const std::string tag = catastrophic ? "sealed_tail_advanced_catastrophic_replay" : "sealed_tail_advanced_replay";
      service.replayQueue().enqueue(
          buildReplayCandidate(service, snapshot.targetRevision, snapshot.rangeStart, snapshot.rangeEnd,
                               allowDuringSpeech, snapshot.focusKey, snapshot.windowIds, tag),
          tag, service.now());
      log.info("Dropping sealed background post-edit due to tail advance (dispatchId=" + snapshot.dispatchId +
               ", gap=" + std::to_string(metrics.tailAdvance) + ", netSignedDelta=" + delta +
               ", restructureRatio=" + ratio(metrics.restructureRatio) +
               ", allowApplyDuringSpeech=" + flag(allowDuringSpeech) + ", catastrophic=" + flag(catastrophic) + ")");
      service.scheduleDispatch("sealed tail advanced replay", ApplyDecisions::kReplayDelay);
      co_return out;
    }
    case ApplyDecisions::TailAdvance::proceed:
      log.debug("Live tail advanced past background target before apply (dispatchId=" + snapshot.dispatchId +
                ", rangeEnd=" + std::to_string(snapshot.rangeEnd) + ", gap=" + std::to_string(metrics.tailAdvance) +
                ", netSignedDelta=" + delta + ", restructureRatio=" + ratio(metrics.restructureRatio) +
                ") \u2014 continuing because candidate is sealed/allowed");
      break;
    case ApplyDecisions::TailAdvance::none:
      break;
  }

  if (cs >= ce) co_return out;
  const std::optional<TargetContiguity> found =
      checkTargetContiguity(service, read, maxReplyEditEnd(edits), ce, cs, target);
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
    const TextView after = text.substr(static_cast<std::size_t>(std::clamp<std::int64_t>(liveEnd, 0, length)));
    const TextView contextAfter = snapshot.content.contextAfter;
    if (!contextAfter.empty() && liveEnd < length && !ApplyDecisions::contextAfterMatches(contextAfter, after)) {
      const TextView snapshotSide =
          contextAfter.substr(0, static_cast<std::size_t>(ApplyDecisions::kContextAfterSnapshot));
      const TextView liveSide = after.substr(0, static_cast<std::size_t>(ApplyDecisions::kContextAfterLive));
      replay(snapshot, "stale_context_replay");
      counters.increment("stale_context_replayed");
      counters.increment("stale_context_replayed_long_snippet");
      log.debug("Discarding background post-edit result: context after target changed (snapshot=" +
                shape(snapshotSide) + ", live=" + shape(liveSide) +
                ", snapshotNorm=" + shape(ApplyDecisions::normalizeContext(snapshotSide)) +
                ", liveNorm=" + shape(ApplyDecisions::normalizeContext(liveSide)) +
                "), dispatchId=" + snapshot.dispatchId);
      service.scheduleDispatch("stale context exact replay", ApplyDecisions::kReplayDelay);
      co_return out;
    }
    const std::int64_t i = read->toLocalOffset(found->start);
    const std::int64_t from = std::max<std::int64_t>(i - ApplyDecisions::kContextBefore, 0);
    const TextView liveBefore = text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(i - from));
    const TextView contextBefore = snapshot.content.contextBefore;
    if (!contextBefore.empty() && i > 0 && !ApplyDecisions::contextBeforeMatches(contextBefore, liveBefore)) {
      const std::size_t keep = static_cast<std::size_t>(ApplyDecisions::kContextBefore);
      const TextView snapshotSide =
          contextBefore.size() > keep ? contextBefore.substr(contextBefore.size() - keep) : contextBefore;
      counters.increment("stale_context_before_mismatch");
      replay(snapshot, "stale_context_before_replay");
      log.debug("Discarding background post-edit result: context before target changed (snapshotNorm=" +
                shape(ApplyDecisions::normalizeContext(snapshotSide)) +
                ", liveNorm=" + shape(ApplyDecisions::normalizeContext(liveBefore)) +
                ", dispatchId=" + snapshot.dispatchId + ")");
      service.scheduleDispatch("stale context before exact replay", ApplyDecisions::kReplayDelay);
      co_return out;
    }
    if (refuseOpenRightEdge(request, read, liveEnd)) co_return out;
  }
  if (!changed || edits.empty()) {
    service.markHandled(snapshot.version);
    service.noteApplied();
    service.correctedRegions().add(snapshot.rangeEnd, snapshot.rangeStart, snapshot.windowIds, service.now());
    service.raiseHighWaterMark(snapshot.rangeEnd);
    out.outcome = PostEditApplyOutcome::noChangesHandled;
    co_return out;
  }
  // Only edits inside the target can be placed; a reply with none of them
  // is left for a later dispatch, nothing marked.
  std::vector<DocumentPostEditSpan> inside;
  const auto targetLength = static_cast<std::int64_t>(snapshot.targetText.size());
  for (const DocumentPostEditSpan& edit : edits) {
    if (edit->start >= 0 && edit->start <= edit->end && edit->end <= targetLength) inside.push_back(edit);
  }
  if (inside.empty()) co_return out;
  const bool activeSelection = read->selectionStart != read->selectionEnd;
  const Text selected = activeSelection ? read->textBetween(read->selectionStart, read->selectionEnd) : Text();
  if (activeSelection && !placeholderPattern().full_match(selected)) {
    service.markHandled(snapshot.version);
    service.noteApplied();
    log.debug("Skipping background post-edit apply: active non-placeholder selection (marking version handled, "
              "cooldown=500ms)");
    out.outcome = PostEditApplyOutcome::noChangesHandled;
    co_return out;
  }

  // Placed in the live text, then through the guards.
  std::vector<RangeEdit> mapped;
  for (const LiveEdit& edit : mapEditsToLive(service, *found, read, snapshot.targetText, inside)) {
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
  const bool punctuationSensitive = snapshot.content.punctuationSensitive;
  std::vector<std::string> risks;
  if (widened) risks.emplace_back("target_span_widened");
  if (punctuationSensitive) risks.emplace_back("punctuation_sensitive_target");
  if (found->reanchored) risks.emplace_back("stale_target_reanchored");
  if (metrics.tailAdvance >= ApplyDecisions::kLargeRestructureTail) risks.emplace_back("tail_advanced");
  if (!activeSelection) {
    if (!risks.empty()) {
      counters.increment("risky_apply_forced_predicted");
      log.warning("Applying background post-edit with forced predicted restore (dispatchId=" + snapshot.dispatchId +
                  ", risks=" + joined(risks) + ", tailAdvance=" + std::to_string(metrics.tailAdvance) + ")");
    } else if (mode != CaretRestoreMode::forcePredicted) {
      log.debug("Applying background post-edit with non-forced restore mode (dispatchId=" + snapshot.dispatchId +
                ", mode=" + caretRestoreModeName(mode) + ", tailAdvance=" + std::to_string(metrics.tailAdvance) + ")");
    }
  }
  RangeApplyOptions options;
  options.caretRestoreMode = mode;
  options.forcePredictedRestore = mode == CaretRestoreMode::forcePredicted;
  options.verifyCaretRestore = mode == CaretRestoreMode::forcePredicted;
  options.source = RecentEditSource::backgroundPostEdit;
  options.maxBackwardCaretRestore = 96;
  options.targetStart = found->start;
  options.targetEnd = found->end;
  options.preflightRisk = !risks.empty();
  options.allowShortPunctuationKeys = punctuationSensitive && read->textPattern;
  if (const std::optional<BoundedReads::Anchor> anchor = BoundedReads::readAnchor(
          BoundedReads::withIds(service.ledgerWindows(), snapshot.windowIds), found->start, found->end)) {
    options.anchorLedgerStart = anchor->start;
    options.anchorText = anchor->text;
  }
  if (const PostEditApplyHooks* hooks = deps_.hooks) {
    options.onEditApplied = [hooks](const RangeEdit& edit) { return hooks->shiftPlaceholderState(edit); };
    options.caretMapper = [hooks](const std::optional<FocusedTextInfo>& after, std::int64_t predicted,
                                  const std::vector<RangeEdit>& applied) {
      return hooks->adjustCaretPastParagraphBreak(after, predicted, applied);
    };
  }
  if (activeSelection) {
    // The selected placeholder stays selected: put back where the edits
    // moved it, or found again in the macro when it is not there.
    SelectionToKeep keep{.range = {read->selectionStart, read->selectionEnd}, .expectedText = selected};
    if (const PostEditApplyHooks* hooks = deps_.hooks) {
      keep.relocate = [hooks](const std::optional<FocusedTextInfo>& after, OffsetRange predicted, const Text& token) {
        return ready(hooks->relocateSelectedPlaceholder(after, predicted, token));
      };
    }
    options.selectionToKeep = std::move(keep);
  } else {
    std::optional<std::int64_t> window;
    if (deps_.readLiveCaret) {
      auto reading = deps_.readLiveCaret();
      window = co_await reading;
    }
    options.caret = ApplyCaretChoice::chooseBase(service, read, window, found->end, snapshot.dispatchId);
  }
  const PostEditInstant applyStart = service.now();
  auto applying = deps_.applier.applyEdits(guarded.survivors, read,
                                           U"Background post-edit[" + toText(snapshot.dispatchId) + U"]", options);
  RangeApplyResult result = co_await applying;
  const auto applyMs = std::chrono::duration_cast<std::chrono::milliseconds>(service.now() - applyStart).count();
  log.debug("Background post-edit apply completed timing (dispatchId=" + snapshot.dispatchId +
            ", timeToApplyStartMs=" + std::to_string(request.timeToApplyStartMs) +
            ", applyDurationMs=" + std::to_string(applyMs) +
            ", totalResponseToApplyMs=" + std::to_string(request.timeToApplyStartMs + applyMs) +
            ", success=" + flag(result.success) + ")");
  counters.increment("bpe_apply_timings_recorded");
  for (const std::string& diagnostic : result.tags) counters.increment("apply_diag_" + diagnostic);
  const std::string diagnostics = joined(result.tags);

  if (!result.success) {
    const std::string reason =
        result.failureReason ? std::string(memberName(*result.failureReason)) : std::string("unknown");
    if (result.failureReason == VerifiedRangeApplyFailureReason::invalidEditRange ||
        result.failureReason == VerifiedRangeApplyFailureReason::staleExpectedText) {
      log.debug(guarded.tally.summary(snapshot.dispatchId, reason));
    }
    counters.increment("apply_failed_" + reason);
    log.debug("Background post-edit apply failed (dispatchId=" + snapshot.dispatchId + ", reason=" + reason +
              ", diagnostics=" + diagnostics + ")");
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
  const auto optional = [](const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("null");
  };
  std::optional<std::int64_t> drift;
  if (result.caret) drift = std::abs(*result.caret - caret);
  log.debug("BPE restore telemetry: op=" + snapshot.dispatchId + ", mode=" + caretRestoreModeName(mode) +
            ", surface=" + std::string(read->surfaceKind()) + ", rangeReadCaret=" + std::to_string(caret) +
            ", applyCaretBase=" + optional(options.caret) + ", liveBefore=" + std::to_string(caret) +
            ", restored=" + optional(result.caret) +
            ", drift=" + optional(drift) +
            ", tailAdvance=" + std::to_string(metrics.tailAdvance));
  PostEditCorrections pairs;
  for (const RangeEdit& edit : result.appliedEdits) {
    memory_.remember(edit);
    if (!edit.expectedText.empty()) pairs.emplace_back(toUtf8(edit.expectedText), toUtf8(edit.replacement));
  }
  if (!pairs.empty() && deps_.publishPairs) deps_.publishPairs(pairs);
  const AppliedRange range =
      appliedRange(snapshot.rangeStart, snapshot.rangeEnd, result.delta, metrics.restructureRatio, caret);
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
           ", provider=" + base::log_clip(toUtf8(reply->provider)) + ", model=" + base::log_clip(toUtf8(reply->model)) +
           ", highWaterMark=" + std::to_string(service.field().highWaterMark) + ", diagnostics=" + diagnostics +
           ", metrics=" + counters.summary());
  counters.increment("applied");
  if (snapshot.triggerReason == "stale_sweep") counters.increment("stale_sweep_applied");
  if (snapshot.triggerReason == "coverage_gap" || snapshot.triggerReason == "owned_cleanup") {
    counters.increment("coverage_gap_applied");
    service.field().gapFailureCount = 0;
  }
  out.outcome =
      result.appliedEdits.empty() ? PostEditApplyOutcome::noChangesHandled : PostEditApplyOutcome::appliedChanges;
  co_return out;
}

}  // namespace app
