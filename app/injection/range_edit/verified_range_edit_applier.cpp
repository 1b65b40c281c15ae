#include "app/injection/range_edit/verified_range_edit_applier.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/placeholders/paragraph_break.h"
#include "app/store/enums/enum_table.h"
#include "base/text_forms.h"

namespace app {
namespace {

std::int64_t length(TextView text) { return static_cast<std::int64_t>(text.size()); }

std::string range(std::int64_t start, std::int64_t end) {
  return "[" + std::to_string(start) + "," + std::to_string(end) + "]";
}

std::string flag(bool value) { return value ? "true" : "false"; }

// Runs of two or more line feeds once "\r\n" and "\r" are line feeds.
std::int64_t paragraphBreakCount(TextView text) {
  std::int64_t count = 0;
  std::int64_t run = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    bool feed = false;
    if (i < text.size()) {
      if (text[i] == U'\r') {
        feed = true;
        if (i + 1 < text.size() && text[i + 1] == U'\n') ++i;
      } else {
        feed = text[i] == U'\n';
      }
    }
    if (feed) {
      ++run;
    } else {
      if (run >= 2) ++count;
      run = 0;
    }
  }
  return count;
}

bool isShortPunctuation(TextView text) {
  if (text.empty() || text.size() > 2) return false;
  return std::ranges::all_of(text, [](char32_t c) { return TextView(U".,;:!?").find(c) != TextView::npos; });
}

// Value-pattern-only: the host offers no text pattern and no Win32 edit.
bool valuePatternOnly(const FocusedTextInfo& info) {
  return info->valuePattern && !info->textPattern && !info->win32Edit;
}

bool textPatternWithoutValuePattern(const FocusedTextInfo& info) { return info->textPattern && !info->valuePattern; }

bool isWriteUnverified(const FailurePtr& failure) {
  return dynamic_cast<const TextWriteUnverifiedFailure*>(failure.get()) != nullptr;
}

// An edit as written next to the edit its caller gave.
struct PlannedEdit {
  RangeEdit written;
  RangeEdit given;
};

bool byStart(const RangeEdit& a, const RangeEdit& b) { return a.start < b.start; }

}  // namespace

std::optional<Text> rangeApplyFailureText(const RangeApplyResult& result) {
  if (!result.failureReason) return std::nullopt;
  return toText("Edit not applied (" + std::string(memberName(*result.failureReason)) + ")");
}

Text applyEditsToText(const std::vector<RangeEdit>& edits, OffsetRange span, const FocusedTextInfo& info) {
  Text text = info->textBetween(span.start, span.end);
  std::vector<RangeEdit> ordered = edits;
  std::ranges::sort(ordered, byStart);
  std::int64_t offset = 0;
  for (const RangeEdit& edit : ordered) {
    const std::int64_t from = std::clamp(edit.start - span.start + offset, std::int64_t{0}, length(text));
    const std::int64_t to = std::clamp(edit.end - span.start + offset, from, length(text));
    text.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), edit.replacement);
    offset += length(edit.replacement) - (edit.end - edit.start);
  }
  return text;
}

QCoro::Task<RangeApplyResult> VerifiedRangeEditApplier::applyEdits(std::vector<RangeEdit> edits,
                                                                   FocusedTextInfo baselineInfo, Text label,
                                                                   RangeApplyOptions options) {
  if (edits.empty()) co_return RangeApplyResult{};
  std::function<QCoro::Task<Outcome<RangeApplyResult>>(EditScope)> run =
      [this, &edits, &baselineInfo, &label, &options](EditScope) -> QCoro::Task<Outcome<RangeApplyResult>> {
    try {
      co_return co_await body(std::move(edits), baselineInfo, label, options);
    } catch (const std::exception& error) {
      deps_.logging.error(toUtf8(label) + ": applyEdits body threw: " + error.what(), kRangeApplyLogTag, {});
      co_return makeFailure<TextAutomationFailure>("rangeApply[" + toUtf8(label) + "]: " + error.what());
    }
  };
  Text runLabel = Text(U"rangeApply[") + label + U"]";
  auto applying = options.within ? options.within->run(std::move(runLabel), std::move(run))
                                 : deps_.coordinator.run(std::move(runLabel), std::move(run));
  const Outcome<RangeApplyResult> outcome = co_await std::move(applying);
  if (!outcome.ok()) co_return RangeApplyResult{};
  co_return outcome.value();
}

QCoro::Task<Outcome<RangeApplyResult>> VerifiedRangeEditApplier::body(std::vector<RangeEdit> edits,
                                                                      const FocusedTextInfo& baseline,
                                                                      const Text& label,
                                                                      const RangeApplyOptions& options) {
  RangeApplyTags tags;
  RangeSelection selection({.automation = deps_.automation, .logging = deps_.logging, .scheduler = deps_.scheduler},
                           {.label = toUtf8(label),
                            .baseline = baseline,
                            .anchor = {.anchorLedgerStart = options.anchorLedgerStart,
                                       .anchorText = options.anchorText,
                                       .targetStart = options.targetStart,
                                       .targetEnd = options.targetEnd},
                            .tags = &tags});
  RangeApplyRun run{.selection = selection, .options = options};
  co_return co_await applyVerified(std::move(edits), run);
}

QCoro::Task<RangeApplyResult> VerifiedRangeEditApplier::applyVerified(std::vector<RangeEdit> edits,
                                                                      RangeApplyRun& run) {
  const FocusedTextInfo& baseline = run.baseline();
  const RangeApplyOptions& options = run.options;
  if (!baseline->canSetSelection || !baseline->canReplaceSelection) {
    run.selection.warning(
            "focused control does not expose a verified edit path "
            "(canSetSelection=" +
                flag(baseline->canSetSelection) + ", canReplaceSelection=" + flag(baseline->canReplaceSelection) +
                ", valuePatternOnly=" + flag(valuePatternOnly(baseline)) + ")");
    co_return RangeApplyResult{};
  }

  const std::int64_t sliceStart = baseline->sliceBase();
  const std::int64_t sliceEnd = sliceStart + length(baseline->text);
  std::optional<OffsetRange> baselineSelection;
  if (baseline->hasSelection()) baselineSelection = OffsetRange{baseline->selectionStart, baseline->selectionEnd};

  bool outOfBounds = false;
  std::vector<PlannedEdit> planned;
  for (RangeEdit& edit : edits) {
    if (edit.start < sliceStart || edit.end < edit.start || edit.end > sliceEnd) {
      outOfBounds = true;
      run.selection.warning("dropping out-of-bounds edit " + range(edit.start, edit.end) +
                            " slice=" + std::to_string(sliceStart) + "-" + std::to_string(sliceEnd));
      continue;
    }
    if (baseline->textBetween(edit.start, edit.end) != edit.expectedText) {
      run.selection.warning("dropping stale edit " + range(edit.start, edit.end));
      continue;
    }
    planned.push_back({edit, edit});
  }
  if (planned.empty()) {
    RangeApplyResult dropped;
    dropped.failureReason = outOfBounds ? VerifiedRangeApplyFailureReason::invalidEditRange
                                        : VerifiedRangeApplyFailureReason::staleExpectedText;
    co_return dropped;
  }

  // A replacement that drops the paragraph break after its range would
  // join two paragraphs; the break is taken into the edit and written back.
  // Text-pattern hosts without a value pattern keep the break themselves.
  if (!textPatternWithoutValuePattern(baseline)) {
    for (PlannedEdit& edit : planned) {
      RangeEdit& w = edit.written;
      if (w.start >= w.end || w.end >= sliceEnd) continue;
      const Text after = baseline->text.substr(static_cast<std::size_t>(baseline->toLocalOffset(w.end)));
      const std::optional<TextView> found = detectParagraphBreak(after);
      if (!found) continue;
      const TextView paragraphBreak = *found;
      const auto breakLength = static_cast<std::int64_t>(paragraphBreak.size());
      if (TextView(w.replacement).ends_with(paragraphBreak)) continue;
      if (paragraphBreakCount(w.expectedText) != paragraphBreakCount(w.replacement)) continue;
      w = RangeEdit{w.start, w.end + breakLength, w.replacement + Text(paragraphBreak),
                    w.expectedText + Text(paragraphBreak)};
    }
  }
  std::ranges::sort(planned,
                    [](const PlannedEdit& a, const PlannedEdit& b) { return a.written.start > b.written.start; });

  std::vector<RangeEdit> applied;
  std::optional<VerifiedRangeApplyFailureReason> lastReason;
  for (const PlannedEdit& edit : planned) {
    const RangeEdit& w = edit.written;
    run.selection.debug("selecting " + range(w.start, w.end) + " expectedText_source=live_slice, expectedText=" +
                        base::text_shape(w.expectedText));
    if (!w.expectedText.empty()) {
      run.tags().addPath(baseline->preciseOffsets ? "selection_offsets_precise" : "selection_offsets_local_only");
    }
    if (!co_await run.selection.selectRange(w)) {
      if (applied.empty()) co_await undoAttempt(run, baselineSelection);
      lastReason = VerifiedRangeApplyFailureReason::selectionFailed;
      continue;
    }

    Outcome<Unit> written = Unit{};
    if (options.allowShortPunctuationKeys && isShortPunctuation(w.replacement)) {
      run.tags().addPath("native_key_punctuation_apply");
      run.selection.debug("short punct key path for " + range(w.start, w.end) +
                          " repl=" + base::text_shape(w.replacement));
      written = co_await deps_.automation.applyShortPunctuationKeys(w.replacement)();
      if (!written.ok() && !isWriteUnverified(written.failurePtr())) {
        written = co_await deps_.automation.replaceSelection(w.replacement)();
      }
    } else {
      run.selection.debug("replaceSelection for " + range(w.start, w.end) +
                          " repl=" + base::text_shape(w.replacement));
      written = co_await deps_.automation.replaceSelection(w.replacement)();
    }

    if (!written.ok() && isWriteUnverified(written.failurePtr())) {
      // The host may have written: positions after this point can no
      // longer be trusted, so the ledger forgets them; what was written
      // before is reported but not recorded.
      deps_.ledger.clear();
      RangeApplyResult unverified = finish(run, applied, false);
      unverified.failureReason = VerifiedRangeApplyFailureReason::writeUnverified;
      unverified.writeFailure = written.failurePtr();
      unverified.tags.push_back("text_write_unverified");
      co_return unverified;
    }
    if (!written.ok()) {
      run.selection.warning("replaceSelection failed for " + range(w.start, w.end));
      if (applied.empty()) co_await undoAttempt(run, baselineSelection);
      lastReason = VerifiedRangeApplyFailureReason::replaceSelectionFailed;
      continue;
    }

    const std::int64_t replaced = w.end - w.start;
    if (length(w.replacement) != replaced) {
      const std::optional<FocusedTextInfo> reread =
          co_await run.selection.rereadRange(w.start, w.start + length(w.replacement));
      if (reread && length((*reread)->text) == length(baseline->text) + run.delta) {
        run.selection.warning("replaceSelection silent failure for " + range(w.start, w.end) +
                              " — text length unchanged (expected " +
                              std::to_string(length(baseline->text) + run.delta + length(w.replacement) - replaced) +
                              ", got " + std::to_string(length((*reread)->text)) + ")");
        if (applied.empty()) co_await undoAttempt(run, baselineSelection);
        lastReason = VerifiedRangeApplyFailureReason::replaceSelectionSilentFailure;
        continue;
      }
    }

    applied.push_back(edit.given);
    run.written.push_back(w);
    if (options.onEditApplied) co_await options.onEditApplied(w);
    run.delta += length(w.replacement) - replaced;
  }

  if (applied.empty()) {
    RangeApplyResult failed = finish(run, {}, false);
    failed.failureReason = lastReason;
    co_return failed;
  }
  std::ranges::sort(run.written, byStart);

  const OffsetRange span{run.written.front().start, run.written.back().end};
  run.refreshed = co_await run.selection.rereadRange(span.start, span.end + run.delta);
  if (run.refreshed) {
    const std::int64_t base = (*run.refreshed)->sliceBase();
    run.bounds = {base, base + length((*run.refreshed)->text)};
  } else {
    run.bounds = {sliceStart, sliceEnd + run.delta};
  }
  const std::int64_t predictedStart = std::clamp(span.start, run.bounds.start, run.bounds.end);
  run.edited = {predictedStart, std::clamp(span.end + run.delta, predictedStart, run.bounds.end)};
  run.predictedEnd = run.edited.end;
  rebaseLiveEnd(run, span);

  std::optional<OffsetRange> kept;
  bool caretFailed = false;
  std::optional<std::int64_t> caret;
  if (options.selectionToKeep) {
    kept = co_await keepSelection(run, *options.selectionToKeep);
  } else if (options.caret) {
    CaretRestore restore(run.selection);
    // Named: g++ 12 destroys a braced temporary inside a co_await twice.
    CaretRestoreInput input{
        .appliedEdits = run.written,
        .refreshed = run.refreshed,
        .lo = run.bounds.start,
        .hi = run.bounds.end,
        .editedRange = run.edited,
        .liveEndOffset = run.liveEndOffset,
        .predictedEnd = run.predictedEnd,
        .options = {.caret = options.caret,
                    .caretMapper = options.caretMapper,
                    .caretRestoreMode = options.caretRestoreMode,
                    .verifyCaretRestore = options.verifyCaretRestore,
                    .forcePredictedRestore = options.forcePredictedRestore,
                    .maxBackwardCaretRestore = options.maxBackwardCaretRestore,
                    .preflightRisk = options.preflightRisk},
    };
    const CaretRestoreOutcome restored = co_await restore.restoreCaretAfterEdits(std::move(input));
    caret = restored.caret;
    caretFailed = restored.verificationFailed;
  }

  // Written edits move every later offset: the ledger learns of them even
  // when the caret could not be put back, or its windows and turn ranges
  // would all be off by the delta.
  std::optional<RecentEditWindow> window;
  if (options.source) {
    const std::optional<std::int64_t> liveEnd =
        run.liveEndOffset != 0 ? std::optional<std::int64_t>(run.edited.end) : std::nullopt;
    window = recordAppliedEdits(run.written, baseline, run.refreshed, *options.source, liveEnd);
  }

  RangeApplyResult result = finish(run, std::move(applied), !caretFailed);
  result.keptSelection = kept;
  result.caret = caret;
  result.ledgerWindow = std::move(window);
  if (caretFailed) result.failureReason = VerifiedRangeApplyFailureReason::caretRestoreVerificationFailed;
  co_return result;
}

RangeApplyResult VerifiedRangeEditApplier::finish(RangeApplyRun& run, std::vector<RangeEdit> applied,
                                                  bool success) const {
  RangeApplyResult result;
  std::ranges::sort(applied, byStart);
  result.success = success;
  result.appliedEdits = std::move(applied);
  result.delta = run.delta;
  result.refreshedInfo = run.refreshed;
  result.tags = run.tags().sorted();
  return result;
}

QCoro::Task<> VerifiedRangeEditApplier::undoAttempt(RangeApplyRun& run,
                                                    const std::optional<OffsetRange>& baselineSelection) {
  if (baselineSelection) {
    const Outcome<Unit> restored =
        co_await deps_.automation.setSelection(baselineSelection->start, baselineSelection->end)();
    if (!restored.ok()) {
      run.selection.warning("failed to restore baseline selection " +
                            range(baselineSelection->start, baselineSelection->end) + " after a failed edit attempt");
    }
    co_return;
  }
  const std::int64_t caret = run.baseline()->caret;
  const Outcome<Unit> collapsed = co_await deps_.automation.setSelection(caret, caret)();
  if (!collapsed.ok()) {
    run.selection.warning(
            "failed to collapse selection to baseline caret " + std::to_string(caret) + " after a failed edit attempt");
  }
}

void VerifiedRangeEditApplier::rebaseLiveEnd(RangeApplyRun& run, OffsetRange span) {
  if (!run.refreshed) return;
  const FocusedTextInfo& read = *run.refreshed;
  if (read->hasSelection()) return;
  const std::int64_t live = read->caret;
  const std::int64_t predictedEnd = run.edited.end;
  if (live == predictedEnd || live <= run.edited.start) return;
  if (read->windowed) {
    const std::int64_t base = read->sliceBase();
    if (run.edited.start < base || live > base + length(read->text)) return;
  }
  const Text expected = applyEditsToText(run.written, span, run.baseline());
  if (normaliseForCompare(read->textBetween(run.edited.start, live)) != normaliseForCompare(expected)) return;
  run.liveEndOffset = live - predictedEnd;
  run.edited.end = live;
  run.tags().addPath("live_edit_end_rebased");
  const std::string offset = (run.liveEndOffset > 0 ? "+" : "") + std::to_string(run.liveEndOffset);
  run.selection.info("host ended the replacement at " + std::to_string(live) + ", " + offset + " from the predicted " +
                     std::to_string(predictedEnd) +
                     " (same text once editor filler is ignored) — predicting caret "
                     "offsets in live coordinates");
}

QCoro::Task<std::optional<OffsetRange>> VerifiedRangeEditApplier::keepSelection(RangeApplyRun& run,
                                                                                const SelectionToKeep& keep) {
  OffsetRange target = mapThroughEdits(keep.range, run.written);
  if (run.refreshed && (*run.refreshed)->textBetween(target.start, target.end) != keep.expectedText && keep.relocate) {
    if (const std::optional<OffsetRange> moved = co_await keep.relocate(run.refreshed, target, keep.expectedText)) {
      target = *moved;
    }
  }
  target.start = std::clamp(target.start, run.bounds.start, run.bounds.end);
  target.end = std::clamp(target.end, target.start, run.bounds.end);
  co_await deps_.automation.setSelection(target.start, target.end)();
  CaretRestore restore(run.selection);
  const std::optional<FocusedTextInfo> check =
      co_await restore.verifyRestore(target.start, "selection", keep.expectedText);
  if (check && (*check)->hasSelection()) co_return OffsetRange{(*check)->selectionStart, (*check)->selectionEnd};
  co_return target;
}

std::optional<RecentEditWindow> VerifiedRangeEditApplier::recordAppliedEdits(
    const std::vector<RangeEdit>& appliedEdits, const FocusedTextInfo& baselineInfo,
    const std::optional<FocusedTextInfo>& refreshedInfo, RecentEditSource source,
    std::optional<std::int64_t> liveEnd) const {
  if (appliedEdits.empty()) return std::nullopt;
  std::vector<RangeEdit> ordered = appliedEdits;
  std::ranges::sort(ordered, byStart);
  const OffsetRange span{ordered.front().start, ordered.back().end};
  const Text beforeText = baselineInfo->textBetween(span.start, span.end);
  Text afterText = applyEditsToText(ordered, span, baselineInfo);
  const std::int64_t newEnd = liveEnd.value_or(span.end + length(afterText) - length(beforeText));
  if (refreshedInfo) {
    const FocusedTextInfo& read = *refreshedInfo;
    const std::int64_t base = read->sliceBase();
    const bool covers = !read->windowed || (base <= span.start && newEnd <= base + length(read->text));
    if (covers) {
      Text live = read->textBetween(span.start, newEnd);
      if (!live.empty()) afterText = std::move(live);
    }
  }
  const FocusedTextInfo& keys = refreshedInfo ? *refreshedInfo : baselineInfo;
  return deps_.ledger.recordEditWindow(EditWindowWrite{
      .start = span.start,
      .beforeText = beforeText,
      .afterText = std::move(afterText),
      .source = source,
      .focusKey = keys->focusKey.empty() ? baselineInfo->focusKey : keys->focusKey,
      .rootWindowHandle = keys->rootWindowHandle ? keys->rootWindowHandle : baselineInfo->rootWindowHandle,
  });
}

}  // namespace app
