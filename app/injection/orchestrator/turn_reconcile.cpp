// The orchestrator's turn reconcile: at a turn's end the engine's final
// text replaces what the turn's commits typed, when the turn's provisional
// text is still where the ledger says (or near it) and the final shares
// enough of its words.
#include <exception>
#include <utility>
#include <variant>

#include "app/core/logging/logging_service.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/orchestrator/text_injection_orchestrator.h"
#include "app/injection/reconcile/full_turn_merge.h"
#include "app/injection/reconcile/turn_reconcile_steps.h"
#include "app/injection/reconcile/word_diff.h"
#include "app/injection/reconcile/words_only_reconciler.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/store/enums/enum_table.h"

namespace app {
namespace {

std::string number(std::int64_t value) { return std::to_string(value); }
// "[start,end)", built by appending (g++ 12 at -O3 misreads a short
// literal put in front of a temporary string).
std::string range(std::int64_t start, std::int64_t end) {
  std::string out(1, '[');
  out += number(start);
  out += ',';
  out += number(end);
  out += ')';
  return out;
}
std::int64_t lengthOf(TextView text) { return static_cast<std::int64_t>(text.size()); }

Text reconcileLabel(std::int64_t turnOrder) {
  Text label = U"turnReconcile[";
  label += toText(number(turnOrder));
  label += U"]";
  return label;
}

template <class Change>
void amend(TurnReconcileReport& report, Change change) {
  TurnReconcileReportFields fields = report.fields();
  change(fields);
  report = TurnReconcileReport(std::move(fields));
}

void settle(TurnReconcileReport& report, TurnReconcileOutcome outcome, std::optional<Text> refusal = std::nullopt) {
  amend(report, [&](TurnReconcileReportFields& f) {
    f.outcome = outcome;
    if (refusal) f.refusal = std::move(refusal);
  });
}

std::optional<Text> labelText(const std::optional<std::string>& label) {
  if (!label) return std::nullopt;
  return toText(*label);
}

}  // namespace

QCoro::Task<Outcome<std::int64_t>> TextInjectionOrchestrator::finalizeTurnReplace(List<Macro> macros, Text text,
                                                                                  SessionTurn turn, bool wordsOnly) {
  const std::int64_t turnOrder = turn.order;
  // The turn is looked up among its own session's: the next session numbers
  // its turns from 0 again.
  const std::shared_ptr<TurnBookkeeping> turns = turnsOf(turn.session);
  // A turn order far behind the newest means the recogniser reconnected:
  // the tracking of the old numbering goes before this turn is looked up.
  turns->noteTurnOrder(turnOrder);
  if (turns->isDisqualified(turnOrder)) {
    // Commit intake released the turn when it disqualified it.
    info("Turn reconcile skipped: turn " + number(turnOrder) +
         " executed action command(s) or a macro \u2014 provisional text kept");
    logTurnReconcileOutcome(
        TurnReconcileReport({.turn = turnOrder, .outcome = TurnReconcileOutcome::skippedActionTurn}));
    co_return std::int64_t{0};
  }
  if (turns->takeCommitIds(turnOrder).empty()) {
    debug("Turn reconcile skipped: no tracked commits for turn " + number(turnOrder));
    turns->release(turnOrder);
    logTurnReconcileOutcome(
        TurnReconcileReport({.turn = turnOrder, .outcome = TurnReconcileOutcome::skippedNoCommits}));
    co_return std::int64_t{0};
  }
  auto reconciling = deps_.coordinator.run(
      reconcileLabel(turnOrder), [this, turns, macros = std::move(macros), text = std::move(text), turnOrder,
                                  wordsOnly](EditScope scope) {
        return reconcileAsEdit(turns, macros, text, turnOrder, wordsOnly, scope);
      });
  co_return co_await std::move(reconciling);
}

QCoro::Task<Outcome<std::int64_t>> TextInjectionOrchestrator::reconcileAsEdit(std::shared_ptr<TurnBookkeeping> turns,
                                                                              List<Macro> macros, Text finalText,
                                                                              std::int64_t turnOrder,
                                                                              bool wordsOnly, EditScope scope) {
  const ScopedRangeEdits::Entered nested = rangeEdits_.enter(scope);
  std::exception_ptr error;
  try {
    co_return co_await runTurnReconcile(*turns, std::move(macros), std::move(finalText), turnOrder, wordsOnly);
  } catch (const FailureException& abort) {
    if (isUnverified(abort.failure())) {
      turns->closeTurn(turnOrder);
      co_return abort.failurePtr();
    }
    error = std::current_exception();
  } catch (...) {
    error = std::current_exception();
  }
  co_return bodyThrew("finalizeTurnReplace", "turn_reconcile_failed", reconcileLabel(turnOrder), error);
}

QCoro::Task<std::int64_t> TextInjectionOrchestrator::runTurnReconcile(TurnBookkeeping& turns, List<Macro> macros,
                                                                      Text finalText, std::int64_t turnOrder,
                                                                      bool wordsOnly) {
  TurnReconcileReport report({.turn = turnOrder});
  const std::int64_t key = turns.ledgerKey(turnOrder);
  const std::optional<std::pair<std::int64_t, std::int64_t>> tracked = deps_.ledger.turnRange(key);
  if (!tracked) {
    warning("Turn reconcile skipped: live range for turn " + number(turnOrder) +
            " untracked or invalidated by a boundary-straddling edit");
    const bool invalidated = deps_.ledger.isTurnInvalidated(key);
    amend(report, [&](TurnReconcileReportFields& f) {
      f.outcome = invalidated ? TurnReconcileOutcome::skippedInvalidated : TurnReconcileOutcome::skippedUntracked;
      f.invalidatedBy = labelText(deps_.ledger.turnInvalidation(key));
    });
    turns.release(turnOrder);
    logTurnReconcileOutcome(report);
    co_return std::int64_t{0};
  }
  amend(report, [&](TurnReconcileReportFields& f) {
    f.rangeMovedBy = labelText(deps_.ledger.turnLastMutationSource(key));
  });
  std::exception_ptr error;
  std::int64_t delta = 0;
  try {
    delta = co_await applyTurnReconcile(turns, std::move(macros), std::move(finalText), report, tracked->second,
                                        tracked->first, turnOrder, wordsOnly);
  } catch (...) {
    error = std::current_exception();
  }
  turns.release(turnOrder);
  logTurnReconcileOutcome(report);
  if (error) std::rethrow_exception(error);
  co_return delta;
}

QCoro::Task<std::int64_t> TextInjectionOrchestrator::applyTurnReconcile(TurnBookkeeping& turns, List<Macro> macros,
                                                                        Text finalText, TurnReconcileReport& report,
                                                                        std::int64_t rangeEnd,
                                                                        std::int64_t rangeStart,
                                                                        std::int64_t turnOrder, bool wordsOnly) {
  deps_.editLog.resetForReconcile();
  const std::optional<FocusedTextInfo> read = co_await readRound();
  if (!read) {
    debug("Turn reconcile skipped: no focused text info");
    settle(report, TurnReconcileOutcome::skippedNoFocusRead);
    co_return std::int64_t{0};
  }
  const FocusedTextInfo& field = *read;
  amend(report, [&](TurnReconcileReportFields& f) { f.caretBefore = field->caret; });
  const std::int64_t base = field->sliceBase();
  const std::int64_t readEnd = base + lengthOf(field->text);
  if (rangeStart < base || rangeEnd > readEnd) {
    debug("Turn reconcile skipped: range " + range(rangeStart, rangeEnd) + " outside read window " +
          range(base, readEnd));
    settle(report, TurnReconcileOutcome::skippedOutOfWindow);
    co_return std::int64_t{0};
  }

  const std::optional<TurnRangeAnchor> anchored = reanchorTurnRange(turns, field, rangeEnd, rangeStart, turnOrder);
  if (!anchored) {
    settle(report, TurnReconcileOutcome::refused, Text(kReconcileRefusedSpanUnanchored));
    co_return std::int64_t{0};
  }
  const TurnRangeAnchor& anchor = *anchored;
  amend(report, [&](TurnReconcileReportFields& f) {
    f.unrecordedShift = anchor->start - rangeStart;
    f.caretInsideTurn = caretTouchesRange(field, anchor->end, anchor->start);
  });

  if (std::optional<TurnCommand> command = replay_.detectTurnCommand(finalText, macros)) {
    if (isTurnUnanchored(anchor->liveText, turnOrder, finalText, deps_.logging)) {
      settle(report, TurnReconcileOutcome::refused, Text(kReconcileSkippedUnanchored));
      co_return std::int64_t{0};
    }
    co_return co_await replay_.replayTurnAsCommand(turns, anchor, field, std::move(macros), std::move(finalText),
                                                   std::move(*command), report, turnOrder);
  }

  const TurnReplacementPlan plan =
      wordsOnly ? planWordsOnlyTurnReplacement(anchor->liveText, turnOrder, finalText, deps_.logging)
                : planFullTurnReplacement(anchor->liveText, turnOrder, finalText, deps_.logging);
  if (const auto* refusal = std::get_if<ReconcileRefusal>(&plan)) {
    info("Turn reconcile refused (" + toUtf8((*refusal)->code) + "): turn " + number(turnOrder) +
         " live slice does not match the final \u2014 range released, turn not sealed");
    settle(report, TurnReconcileOutcome::refused, (*refusal)->code);
    co_return std::int64_t{0};
  }
  const Text& replacement = std::get<Text>(plan);
  if (stripInvisibleCharacters(replacement) == stripInvisibleCharacters(anchor->liveText)) {
    debug("Turn reconcile no-op: turn " + number(turnOrder) + " text already matches");
    turns.closeTurn(turnOrder);
    settle(report, TurnReconcileOutcome::noOp);
    co_return std::int64_t{0};
  }

  const TurnReplacement target =
      narrowTurnReplacement(field, anchor->end, anchor->liveText, replacement, anchor->start);
  std::string line = "Turn reconcile turn=" + number(turnOrder) + ": replacing " +
                     range(target->start, target->end) +
                     " existing_chars=" + number(lengthOf(target->existingText)) +
                     " replacement_chars=" + number(lengthOf(target->replacementText));
  if (target->start != anchor->start || target->end != anchor->end) {
    line += " (narrowed from ";
    line += range(anchor->start, anchor->end);
    line += ')';
  }
  info(line);

  std::vector<RangeEdit> edits;
  edits.push_back(RangeEdit{.start = target->start,
                            .end = target->end,
                            .replacement = target->replacementText,
                            .expectedText = target->existingText});
  RangeApplyOptions options{.caret = turnReconcileCaretHint(field, anchor),
                            .caretRestoreMode = CaretRestoreMode::forcePredictedUnlessLiveAdvanced,
                            .source = RecentEditSource::dareduzivCommit,
                            .targetStart = target->start,
                            .targetEnd = target->end};
  const RangeApplyResult result =
      co_await rangeEdits_.applyEdits(std::move(edits), field, reconcileLabel(turnOrder), std::move(options));
  if (result.writeFailure) {
    turns.closeTurn(turnOrder);
    throw FailureException(result.writeFailure);
  }
  const std::string reason =
      result.failureReason ? std::string(memberName(*result.failureReason)) : std::string("unknown");
  if (!result.success && result.appliedEdits.empty()) {
    warning("Turn reconcile failed for turn " + number(turnOrder) + ": " + reason);
    settle(report, TurnReconcileOutcome::failed);
    co_return std::int64_t{0};
  }
  if (!result.success) {
    warning("Turn reconcile turn=" + number(turnOrder) + " applied but caret restore failed (" + reason +
            ") \u2014 sealing the turn anyway");
  }
  amend(report, [&](TurnReconcileReportFields& f) {
    f.outcome = result.success ? TurnReconcileOutcome::applied : TurnReconcileOutcome::appliedCaretRestoreFailed;
    f.caretAfter = result.caret;
    f.textDelta = result.delta;
  });
  // Later turns may stand after this one: the tracked text follows only a
  // turn that ends at the tracked caret.
  deps_.transcript.trackRewriteEndingAt(anchor->end, lengthOf(stripInvisibleCharacters(anchor->liveText)),
                                        replacement, kTurnReconcileAwayFromCaret);
  turns.closeTurn(turnOrder);
  deps_.editLog.setPendingReconciledTurn({.turnOrder = turnOrder, .text = toUtf8(replacement)});
  co_return result.delta;
}

std::optional<TurnRangeAnchor> TextInjectionOrchestrator::reanchorTurnRange(const TurnBookkeeping& turns,
                                                                            const FocusedTextInfo& read,
                                                                            std::int64_t end, std::int64_t start,
                                                                            std::int64_t turnOrder) {
  const std::optional<Text> turnText = deps_.ledger.turnText(turns.ledgerKey(turnOrder));
  // Without the turn's text nothing shows what stands in the range now:
  // typing of the user's own may have shifted other words into it.
  if (!turnText) {
    info("Turn reconcile refused (" + toUtf8(kReconcileRefusedSpanUnanchored) + "): turn " + number(turnOrder) +
         " provisional text unknown for tracked range " + range(start, end) +
         " \u2014 range released, turn not sealed");
    return std::nullopt;
  }
  std::optional<TurnRangeAnchor> anchor = locateTurnText(read, end, start, *turnText);
  if (!anchor) {
    info("Turn reconcile refused (" + toUtf8(kReconcileRefusedSpanUnanchored) + "): turn " + number(turnOrder) +
         " provisional text (" + number(lengthOf(*turnText)) + " chars) not found near tracked range " +
         range(start, end) + " \u2014 range released, turn not sealed");
    return std::nullopt;
  }
  if ((*anchor)->moved) {
    info("Turn reconcile turn=" + number(turnOrder) + ": tracked range " + range(start, end) + " re-anchored to " +
         range((*anchor)->start, (*anchor)->end) +
         " by provisional text (shift=" + number((*anchor)->start - start) + ")");
  }
  return anchor;
}

void TextInjectionOrchestrator::logTurnReconcileOutcome(const TurnReconcileReport& report) const {
  info(turnReconcileOutcomeLine(report));
}

}  // namespace app
