/*
 * Reads the focused field, picks a scope in it, has the classifier name an operation, runs that
 * locally and writes the result back as one range edit. The checks that end execute early return
 * through failed(), while an unusable operation argument is thrown past the caller's result
 * handling. A successful execute yields the record that undo takes later, and undo reads the field
 * anew before it writes. Scope, edit and record all hold document offsets, not positions in the
 * window that was read.
 */
#include "app/dictation/contextual_edit/contextual_edit_service.h"

#include <utility>

#include "app/core/http/interceptors.h"
#include "app/dictation/contextual_edit/edit_operations.h"
#include "app/dictation/contextual_edit/edit_scope.h"
#include "app/dictation/undo_check.h"
#include "app/store/records/json_value.h"
#include "base/json.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {
namespace {

std::string number(std::int64_t n) { return std::to_string(n); }

ContextualEditResult failed(std::string_view error) {
  return ContextualEditResult{.success = false, .op = std::nullopt, .undo = std::nullopt, .error = toText(error)};
}

}  // namespace

QCoro::Task<ContextualEditResult> ContextualEditService::execute(ContextualEditClassifier& classifier, Text command) {
  const Text instruction(base::unicode::strip(command));
  if (instruction.empty()) {
    debug("Contextual edit: empty command, ignoring");
    co_return failed("Empty command");
  }
  log_.info("Contextual edit command: " + base::text_shape(instruction));

  std::optional<FocusedTextInfo> info = co_await deps_.automation.getFocusedTextInfo(std::nullopt, std::nullopt);
  if (!info || (*info)->text.empty()) {
    log_.warning("Contextual edit: no focused text or empty field");
    co_return failed("No focused text");
  }
  std::optional<ContextualEditScope> scope = resolveEditScope(*info);
  // A window that did not reach both ends of the field may have cut the
  // scope off: read once more, wider.
  if (!scope && (*info)->windowed && !((*info)->textWindowClippedStart && (*info)->textWindowClippedEnd)) {
    std::optional<FocusedTextInfo> wide = co_await deps_.automation.getFocusedTextInfo(kWideWindow, kWideWindow);
    if (wide && !(*wide)->text.empty()) {
      scope = resolveEditScope(*wide);
      // The scope's offsets came from this read, so info has to change with it: apply below is
      // given both and they must describe the same text.
      info = std::move(wide);
    }
  }
  if (!scope) {
    log_.warning("Contextual edit: scope resolver returned null");
    co_return failed("Could not resolve scope");
  }
  // This reference points into scope, which must not be reassigned from here on because found is
  // still used after the awaits below.
  const ContextualEditScope& found = *scope;
  log_.info("Scope: " + std::string(memberName(found->kind)) + ", " + number(found->start) + "-" + number(found->end) +
            ", snippet: " + base::text_shape(found->text));

  std::optional<ContextualEditOperation> operation;
  try {
    // A classifier exception becomes a failed result here, so ContextualEditRun logs it as an
    // ordinary failed edit and not as an unexpected one.
    operation = co_await classifier.classify(instruction, found->text);
  } catch (const std::exception& error) {
    log_.warning(std::string("Contextual edit classify failed: ") + error.what(), std::nullopt,
                 std::current_exception());
    co_return failed(std::string("Classification failed: ") + error.what());
  }
  const std::string op = toUtf8((*operation)->op);
  if (!isUsable(*operation)) {
    log_.info("Contextual edit: no valid intent (op=" + op + ")");
    co_return failed("Unknown command");
  }
  const auto& replacement = (*operation)->replacementText;
  // Logs give the shape of the arguments and the length of the replacement, not the text itself,
  // since the field's content can appear in both.
  log_.info("Intent: op=" + op + ", args=" + bodyShape((*operation)->args.get().dump()) + ", replacementText=" +
            (replacement ? number(static_cast<std::int64_t>(replacement->size())) + " chars" : std::string("null")));

  EditOperationOutcome outcome = applyContextualEditOperation(found->text, *operation);
  // This is outside the try block above, so the exception reaches the caller instead of turning
  // into a failed result.
  if (!outcome.text) throw ContextualEditOperationError(outcome.error);
  // An unchanged text also covers an operation name that applyContextualEditOperation does not
  // handle, as it hands the scope back; the field is then not written and no undo record is made.
  if (*outcome.text == found->text) {
    debug("Contextual edit: no change after op " + op);
    co_return failed("No text change");
  }
  const Text newText = std::move(*outcome.text);
  // Named: g++ 12 cannot build a braced list inside a co_await.
  std::vector<RangeEdit> edit(1, RangeEdit{found->start, found->end, newText, found->text});
  const RangeApplyResult applied =
      co_await deps_.edits.apply(std::move(edit), *info, U"Contextual edit", RecentEditSource::contextualEdit, log_);
  if (!applied.success) {
    co_return failed(toUtf8(rangeApplyFailureText(applied).value_or(Text(U"Failed to apply edit in field"))));
  }
  log_.info("Contextual edit applied: " + op);
  co_return ContextualEditResult{
      .success = true,
      .op = (*operation)->op,
      .undo = ContextualEditUndo({.start = found->start, .previousText = found->text, .appliedText = newText}),
      .error = std::nullopt};
}

// Puts previousText back over the span appliedText now takes up. Stale means the field no longer
// shows the edit where it was made, while transientError means a read or a write failed.
QCoro::Task<UndoOutcome> ContextualEditService::undo(ContextualEditUndo record) {
  const std::int64_t start = record->start;
  // The end follows from the applied text, not the previous one: with start 10, "foo" replaced by
  // "foobar" gives 16, and the revert swaps 10-16 back to "foo".
  const std::int64_t undoEnd = start + static_cast<std::int64_t>(record->appliedText.size());
  debug("Undo: verifying (start=" + number(start) + ", undoEnd=" + number(undoEnd) +
        ", previousTextLen=" + number(static_cast<std::int64_t>(record->previousText.size())) + ")");
  const std::optional<FocusedTextInfo> info = co_await deps_.automation.getFocusedTextInfo(std::nullopt, std::nullopt);
  if (!info) {
    log_.warning("Undo: could not read focused text");
    co_return UndoOutcome::transientError;
  }
  switch (checkUndo(*info, start, record->appliedText)) {
    case UndoCheck::notCovered:
      log_.warning("Undo: stale \u2014 edited region not covered by the current read (" + sliceLabel(*info) +
                   ", undo=" + number(start) + "-" + number(undoEnd) + ")");
      co_return UndoOutcome::stale;
    case UndoCheck::changed:
      log_.warning("Undo: stale \u2014 text at position has changed");
      co_return UndoOutcome::stale;
    case UndoCheck::ok:
      break;
  }
  std::vector<RangeEdit> revert(1, RangeEdit{start, undoEnd, record->previousText, record->appliedText});
  const RangeApplyResult applied =
      co_await deps_.edits.apply(std::move(revert), *info, U"Contextual edit undo", std::nullopt, log_);
  if (!applied.success) {
    log_.warning("Undo: shared apply failed");
    co_return UndoOutcome::transientError;
  }
  debug("Contextual edit undone successfully");
  co_return UndoOutcome::success;
}

}  // namespace app
