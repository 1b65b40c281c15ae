// The deletion actions: the selection, the units around the caret, a
// spoken phrase and the newest dictated turn. Each unit is found on one
// read and handed with the text read there to the verified range deletion;
// a unit that is not there (no dictated turn left included) ends in
// success without touching the field.
#include <algorithm>

#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/voice_actions/execution/executor_support.h"
#include "app/voice_actions/execution/voice_command_action_executor.h"
#include "app/voice_actions/text/deletion_spans.h"
#include "app/voice_actions/text/occurrence_finder.h"
#include "base/text_forms.h"

namespace app {

using namespace voice_action_support;
using A = VoiceCommandAction;

// The span counts from the start of the read text, while the deletion wants document offsets.
// Offsets and expected text are all taken from the same read, so they describe the same
// characters; a span from another read must not be passed in.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::deleteLocal(FocusedTextInfo read, Span span) {
  const std::int64_t start = read->toDocumentOffset(span.start);
  const std::int64_t end = read->toDocumentOffset(span.end);
  co_return co_await deleteDocumentRange(start, end, text_units::safeSubstring(read->text, span.start, span.end));
}

// Climbs a ladder of Backspace, replacement with empty text and the Delete key. After each step a
// fresh read decides: no selection left means done, the same selected text means the step had no
// effect, and other selected text is collapsed instead of deleted.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::deleteSelection() {
  const std::optional<FocusedTextInfo> first = co_await readCaretWindow();
  if (!first) co_return noFocusedInput();
  if (!(*first)->hasSelection()) {
    debug("Delete selection: no selection to delete");
    co_return Unit{};
  }
  const Text selected = (*first)->selectedText();
  info("Deleting selection at " + range((*first)->selectionStart, (*first)->selectionEnd));
  // A failed press is logged and not returned, because the read that follows shows whether the
  // selection is still there.
  const Outcome<Unit> backspace = co_await press(kBackspace);
  if (!backspace.ok()) warning("Backspace failed; falling back to replaceSelection");

  const auto collapse = [this](const FocusedTextInfo& read) -> QCoro::Task<Outcome<Unit>> {
    warning("Delete selection left a selection active; collapsing");
    // Start and end are the same offset, which leaves a bare caret at the selection's end. There
    // is no text in that range, so no expected text is passed.
    const std::int64_t e = read->selectionEnd;
    co_return co_await setSelection(e, e, std::nullopt);
  };

  // A field that gives no read comes back as the empty read. That has no selection, so it counts
  // as deleted and ends in success.
  const FocusedTextInfo second = co_await readFocusedOrEmpty();
  if (!second->hasSelection()) co_return Unit{};
  // Without the text of the first selection there is nothing to compare, and a different text
  // means the selection now covers something else. Another delete step could then remove text that
  // was not asked for.
  if (selected.empty() || second->selectedText() != selected) co_return co_await collapse(second);

  // The field ignored Backspace.
  warning("Backspace left text unchanged; replacing selection");
  const Outcome<Unit> replaced = co_await replaceSelection(Text{});
  if (!replaced.ok()) co_return replaced;
  const FocusedTextInfo third = co_await readFocusedOrEmpty();
  if (!third->hasSelection()) co_return Unit{};
  if (third->selectedText() != selected) co_return co_await collapse(third);

  warning("Replace selection left text unchanged; sending Delete key");
  const Outcome<Unit> deleted = co_await press(kDelete);
  if (!deleted.ok()) co_return deleted;
  // This is the last rung, so the texts are not compared again. Whatever is still selected gets
  // collapsed.
  const FocusedTextInfo fourth = co_await readFocusedOrEmpty();
  if (!fourth->hasSelection()) co_return Unit{};
  co_return co_await collapse(fourth);
}

// Each case finds its span as indices into one read and leaves the switch with span set, or
// returns success when there is no such unit. The one deletion at the end serves them all. Execute
// sends five actions here, so the default case is the current paragraph.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::deleteUnit(VoiceCommandAction action) {
  const std::optional<FocusedTextInfo> found = co_await readCaretWindow();
  if (!found) co_return noFocusedInput();
  const FocusedTextInfo& read = *found;
  const TextView text = read->text;
  // The last sentence, last word, line and paragraph are measured from this position. The next
  // word is measured from the selection's end instead, so that it lies behind what is selected.
  const std::int64_t before = text_units::caretBeforeSelection(read);
  std::optional<Span> span;
  switch (action) {
    case A::deleteLastSentence:
      if (before == 0) {
        debug("Delete last sentence: already at start");
        co_return Unit{};
      }
      span = deletion_spans::lastSentence(text, before);
      if (!span) {
        debug("Delete last sentence: no sentence found");
        co_return Unit{};
      }
      info("Deleting sentence from " + std::to_string(read->toDocumentOffset(span->start)) + " to " +
           std::to_string(read->toDocumentOffset(span->end)));
      break;
    case A::deleteLastWord: {
      const auto word = text_units::lastWordBefore(text, before);
      if (!word) {
        debug("Delete last word: no word before caret");
        co_return Unit{};
      }
      debug("Delete last word: caret=" + std::to_string(before) + ", range=" + range(word->start, word->end));
      // The word's own range is just the starting point; the widened range is what gets logged as
      // deleted and handed on.
      span = text_units::widenForDeletion(text, *word);
      info("Deleting last word at " +
           range(read->toDocumentOffset(span->start), read->toDocumentOffset(span->end)));
      break;
    }
    case A::deleteNextWord:
      span = deletion_spans::nextWord(text, text_units::caretAfterSelection(read));
      if (!span) co_return Unit{};
      break;
    case A::deleteCurrentLine:
      span = deletion_spans::currentLine(text, before);
      if (!span) co_return Unit{};
      debug("Delete line: caret=" + std::to_string(deletion_spans::lineCaret(text, before)) +
            ", range=" + range(span->start, span->end));
      break;
    default:
      span = deletion_spans::currentParagraph(text, before);
      if (!span) co_return Unit{};
      debug("Delete paragraph: caret=" + std::to_string(before) + ", range=" + range(span->start, span->end));
      break;
  }
  // The dereference relies on every case above having returned or filled span. A new case has to
  // keep to that.
  co_return co_await deleteLocal(read, *span);
}

// Takes the occurrence closest to the caret, which need not be the last one in the text. Phrases
// that cannot be found end in a failure, unlike the units of deleteUnit, whose absence is a
// success.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::deleteLastOccurrence(Text phrase) {
  const Outcome<FocusedTextInfo> found = co_await readFocusedText();
  if (!found.ok()) co_return found.failurePtr();
  const FocusedTextInfo& read = found.value();
  const TextView text = read->text;
  const std::int64_t caret = caretReference(read);
  // Only the exact strategies: a sound-alike word is other text of the
  // user's, never the phrase they named.
  const Outcome<TextOccurrence> occurrence =
      findNearCaret(read, phrase, {.what = "Delete phrase: ", .strategies = OccurrenceStrategies::exactOnly});
  if (!occurrence.ok()) co_return occurrence.failurePtr();
  const Span at{occurrence.value().start, occurrence.value().end};
  // Checked on the bare match, before widening moves its edges. A spoken "art" that matches inside
  // "party" is refused and the field stays as it is.
  if (text_units::isInsideLargerWord(text, at)) {
    warning("Delete phrase: " + base::text_shape(phrase) + " found only inside a larger word at " +
            range(at.start, at.end) + "; refusing partial-word delete");
    co_return makeFailure<NotFoundFailure>(inQuotes(phrase) + " only found inside a larger word");
  }
  debug("Delete phrase: " + base::text_shape(phrase) + " caret=" + std::to_string(caret) +
        ", range=" + range(at.start, at.end));
  const Span span = text_units::widenForDeletion(text, at);
  info("Deleting phrase " + base::text_shape(phrase) + " at " +
       range(read->toDocumentOffset(span.start), read->toDocumentOffset(span.end)) + " (local " +
       range(span.start, span.end) + ", windowed=" + flag(read->windowed) + ")");
  co_return co_await deleteLocal(read, span);
}

// Removes the last word of the newest dictated turn and keeps the removed text for
// takeLastRemovedDictatedWord. The reset comes first, so a call that deletes nothing cannot leave
// a word from an earlier call to be collected.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::deleteLastDictatedWord() {
  lastRemovedDictatedWord_.reset();
  const std::optional<TurnRangeEntry> turn = deps_.ledger.lastTurnRange();
  if (!turn) co_return Unit{};
  const Outcome<FocusedTextInfo> found = co_await readFocusedText();
  if (!found.ok()) co_return found.failurePtr();
  const FocusedTextInfo& read = found.value();
  const TextView text = read->text;
  // The ledger holds document offsets. They are first clamped to the part of the document the read
  // covers and then made local, and lo >= hi means that no character of the turn is in the read.
  const std::int64_t lo = read->toLocalOffset(text_units::clampToSlice(read, turn->start));
  const std::int64_t hi = read->toLocalOffset(text_units::clampToSlice(read, turn->end));
  if (lo >= hi) co_return Unit{};
  const auto word = text_units::lastWordBefore(text, hi);
  // A word that begins before the turn is not wholly dictated text and is left alone. With lo =
  // 10, a word at 8-14 ends the action in success.
  if (!word || word->start < lo) co_return Unit{};
  Span span = text_units::widenForDeletion(text, *word);
  // Widening can reach over the turn's edges into text that was there before. With a turn at 10-20
  // and a word at 15-20 widened to 14-21, the deletion covers 14-20.
  span.start = std::clamp(span.start, lo, hi);
  span.end = std::clamp(span.end, lo, hi);
  const std::optional<Text> expected = text_units::safeSubstring(text, span.start, span.end);
  const Outcome<Unit> deleted = co_await deleteLocal(read, span);
  // What is kept is the clamped, widened text, so it can hold more than the bare word. A failed
  // deletion or an empty text leaves nothing to collect.
  if (deleted.ok() && expected && !expected->empty()) lastRemovedDictatedWord_ = expected;
  co_return deleted;
}

QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::deleteLastUtterance() {
  // The newest turn, whether or not its reconcile is over: a sealed turn
  // is still the user's to take back.
  const std::optional<TurnRangeEntry> turn = deps_.ledger.lastTurnRange();
  if (!turn) co_return Unit{};
  const Outcome<FocusedTextInfo> found = co_await readFocusedText();
  if (!found.ok()) co_return found.failurePtr();
  const FocusedTextInfo& read = found.value();
  // Both ends stay document offsets here, as the deletion and the ledger need them. They are made
  // local just to cut the expected text out of the read.
  const std::int64_t a = text_units::clampToSlice(read, turn->start);
  const std::int64_t b = text_units::clampToSlice(read, turn->end);
  if (a >= b) {
    // The turn no longer covers any text of the field.
    deps_.ledger.popLastTurnRange();
    co_return Unit{};
  }
  const std::optional<Text> expected =
      text_units::safeSubstring(read->text, read->toLocalOffset(a), read->toLocalOffset(b));
  const Outcome<Unit> deleted = co_await deleteDocumentRange(a, b, expected);
  // Only a deletion seen done takes the turn off: a failed one can be
  // repeated.
  if (deleted.ok()) {
    deps_.ledger.popLastTurnRange();
    // The turn is taken off before the ledger is rebased, so its own range is no longer among
    // those adjusted. The first argument is the length removed, the second where it began: a turn
    // at 40-52 gives 12 and 40.
    deps_.ledger.rebaseThroughExternalDeletion(b - a, a);
  }
  co_return deleted;
}

}  // namespace app
