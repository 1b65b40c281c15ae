// The selection actions. Browser editors reached through the text pattern
// do not always honour a programmatic selection, so on those surfaces the
// word and sentence actions also drive the editor's own shortcuts and read
// the field after each step to see what it did.
#include <algorithm>

#include "app/voice_actions/execution/executor_support.h"
#include "app/voice_actions/execution/voice_command_action_executor.h"
#include "app/voice_actions/text/occurrence_finder.h"
#include "base/text_forms.h"

namespace app {

using namespace voice_action_support;

namespace {

std::string direction(bool next) { return next ? "next" : "previous"; }
std::string arrow(bool next) { return next ? "Right" : "Left"; }

FailurePtr noSentence(bool next) { return makeFailure<NotFoundFailure>("No " + direction(next) + " sentence found"); }
FailurePtr noWord(bool next) { return makeFailure<NotFoundFailure>("No " + direction(next) + " word found"); }

// The live selection's text: the native one when the field gives it, else
// the read text between the selection's ends.
Text liveSelectedText(const FocusedTextInfo& read) {
  if (read->nativeSelectedText && !read->nativeSelectedText->empty()) return *read->nativeSelectedText;
  // The selection's ends are document offsets and have to be made local before they can index the
  // read text. If the range cannot be cut out, the result is empty text, on which the sentence
  // walk stops.
  const std::int64_t s = read->toLocalOffset(read->selectionStart);
  const std::int64_t e = read->toLocalOffset(read->selectionEnd);
  return text_units::safeSubstring(read->text, s, e).value_or(Text{});
}

}  // namespace

// Collapses to the selection's end, so the caret stands behind the text that was selected. With
// nothing selected the field is not touched.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::clearSelection() {
  const std::optional<FocusedTextInfo> found = co_await readCaretWindow();
  if (!found) co_return noFocusedInput();
  const FocusedTextInfo& read = *found;
  if (!read->hasSelection()) co_return Unit{};
  const std::int64_t end = read->selectionEnd;
  info("Clearing selection at " + std::to_string(end));
  co_return co_await setSelection(end, end, std::nullopt);
}

// Having no word before the caret is a success here and leaves the field alone, whereas selectWord
// reports the same case as a failure.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::selectLastWord() {
  const std::optional<FocusedTextInfo> found = co_await readCaretWindow();
  if (!found) co_return noFocusedInput();
  const FocusedTextInfo& read = *found;
  const auto word = text_units::lastWordBefore(read->text, text_units::caretBeforeSelection(read));
  if (!word) {
    debug("Select last word: no word before caret");
    co_return Unit{};
  }
  info("Selecting last word at " + range(read->toDocumentOffset(word->start), read->toDocumentOffset(word->end)));
  co_return co_await selectLocal(read, *word);
}

// Selects the span found in the read and, on a browser surface, falls back to the key-driven walk
// when there is no span or the selection fails. The walk's verdict counts first, then the earlier
// selection failure, then "not found".
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::selectSentence(bool next) {
  const std::optional<FocusedTextInfo> found = co_await readCaretWindow();
  if (!found) co_return noFocusedInput();
  const FocusedTextInfo& read = *found;
  const std::optional<Span> span = next ? text_units::nextSentenceSpan(read) : text_units::previousSentenceSpan(read);
  std::optional<Outcome<Unit>> programmatic;
  if (!span) {
    // Browser reads may hold just a part of the text, so a missing span there does not prove that
    // there is no sentence. The walk is skipped if the read shows the text's edge in that
    // direction, or if the surface is no browser one.
    if (text_units::atTextEdge(read, !next) || !read->browserTextPattern) {
      debug("Select " + direction(next) + " sentence: no sentence to select");
      co_return noSentence(next);
    }
  } else {
    info("Selecting " + direction(next) + " sentence at " +
         range(read->toDocumentOffset(span->start), read->toDocumentOffset(span->end)));
    Outcome<Unit> selected = co_await selectLocal(read, *span);
    if (selected.ok() || !read->browserTextPattern) co_return selected;
    warning("Programmatic " + direction(next) + "-sentence selection failed; falling back to the Ctrl+Shift+" +
            arrow(next) + " walk");
    // Kept so that the reason the selection failed can still be reported when the walk ends
    // without a verdict.
    programmatic = std::move(selected);
  }
  std::optional<Outcome<Unit>> walked = co_await walkSentenceSelection(next, read);
  if (walked) co_return std::move(*walked);
  if (programmatic) co_return std::move(*programmatic);
  co_return noSentence(next);
}

// Extends the selection word by word in batches, reads the field after each batch and looks for a
// sentence boundary in the selected text, then gives back the characters beyond it. No value means
// the keys moved the caret without selecting; otherwise the outcome is the action's final result.
QCoro::Task<std::optional<Outcome<Unit>>> VoiceCommandActionExecutor::walkSentenceSelection(bool next,
                                                                                            FocusedTextInfo start) {
  const std::string key = arrow(next);
  const std::string opposite = arrow(!next);
  if (start->hasSelection()) {
    // A plain arrow collapses a selection to its edge on that side, so the walk starts from the
    // right end of it for the next sentence and from the left end for the previous one.
    const Outcome<Unit> collapsed = co_await press(next ? kRight : kLeft);
    if (!collapsed.ok()) {
      warning("Collapse-selection " + key + " failed; aborting sentence keypress path");
      co_return collapsed;
    }
  }
  info("Walking Ctrl+Shift+" + key + " for " + direction(next) + " sentence on browser surface (batched word-extend "
       "batchSize=" + std::to_string(kSentenceWalkBatch) + ", maxSteps=" + std::to_string(kSentenceWalkCap) + ")");
  int total = 0;
  std::optional<std::size_t> lastLength;
  std::optional<FocusedTextInfo> last;
  while (true) {
    // Bounds the loop in a text where no boundary turns up. What has been selected by then stays
    // selected and counts as success.
    if (total >= kSentenceWalkCap) {
      info("Sentence walk: hit safety cap of " + std::to_string(kSentenceWalkCap) +
           " word-extends; leaving current selection in place");
      co_return Outcome<Unit>(Unit{});
    }
    // The last batch is cut down so that total cannot pass the cap. With a cap of 25 and batches
    // of 10, the batches would be 10, 10 and 5.
    const int batch = std::min(kSentenceWalkCap - total, kSentenceWalkBatch);
    const Outcome<Unit> extended = co_await pressBatch(next ? kRight : kLeft, batch, true, true);
    if (!extended.ok()) {
      warning("Batched Ctrl+Shift+" + key + " (" + std::to_string(batch) + ") failed at word-step " +
              std::to_string(total) + "; aborting sentence keypress path");
      co_return extended;
    }
    last = co_await readCaretWindow();
    total += batch;
    // With no read or no selection there is no text to look for a boundary in. The code after the
    // loop tells the two reasons for a missing selection apart.
    if (!last || !(*last)->hasSelection()) break;
    const Text selected = liveSelectedText(*last);
    if (selected.empty()) {
      debug("Sentence walk: live selection text empty after " + std::to_string(total) + " word-extends; stopping");
      co_return Outcome<Unit>(Unit{});
    }
    // Length is the sign of progress: 48 characters after one batch and 48 after the next mean
    // that the extra key presses found no more text. The selection then ends at the document's
    // edge, which also ends the sentence.
    if (lastLength && selected.size() <= *lastLength) {
      debug("Sentence walk: selection stopped growing (" + std::to_string(*lastLength) + " \u2192 " +
            std::to_string(selected.size()) + "); assumed document edge after " + std::to_string(total) +
            " word-extends");
      co_return Outcome<Unit>(Unit{});
    }
    // The count is how many characters of the selection lie beyond the sentence, on the side the
    // walk is moving to. No value means that no boundary is selected yet, and 0 that the selection
    // already ends on it.
    const std::optional<std::int64_t> count =
        next ? text_units::firstSentenceOvershoot(selected) : text_units::lastSentenceLead(selected);
    if (!count) {
      // Remembered on the path that continues, because the next round is the one that compares
      // against it.
      lastLength = selected.size();
      continue;
    }
    if (*count == 0) {
      debug("Sentence walk: boundary aligned with selection edge after " + std::to_string(total) +
            " word-extends; stopping");
      co_return Outcome<Unit>(Unit{});
    }
    info("Sentence walk: boundary found in nativeSelectedText (len=" + std::to_string(selected.size()) +
         "); shrinking by " + std::to_string(*count) + " Shift+" + opposite +
         " (totalWordExtends=" + std::to_string(total) + ")");
    // The flags are shift, then ctrl: Shift alone moves the selection's active end by characters,
    // where Ctrl would move it by words. A count of 6 for the next sentence becomes six presses of
    // Shift+Left.
    const Outcome<Unit> shrunk = co_await pressBatch(next ? kLeft : kRight, static_cast<int>(*count), true, false);
    if (!shrunk.ok()) {
      warning("Batched shrink Shift+" + opposite + " (" + std::to_string(*count) +
              ") failed; leaving selection over-extended");
    }
    co_return shrunk;
  }
  // A caret that moved without leaving a selection shows that the arrows worked and Shift did not.
  // Returning no value lets the caller report its own failure instead of a success. Without such a
  // move the walk ends in success.
  if (last && (*last)->caret != start->caret) {
    warning("Sentence walk: caret moved " + std::to_string(start->caret) + "\u2192" + std::to_string((*last)->caret) +
            " with no selection after " + std::to_string(total) +
            " word-extends (Shift dropped); falling back to programmatic sentence selection");
    co_return std::nullopt;
  }
  debug("Sentence walk: live read returned no selection after " + std::to_string(total) + " word-extends; stopping");
  co_return Outcome<Unit>(Unit{});
}

// The starting point is the hint if there is one, else the selection's edge on the side of the
// search, else the caret. Browser surfaces try the editor's shortcut first; other surfaces select
// the word found in the read.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::selectWord(bool next, std::optional<std::int64_t> hint) {
  const std::optional<FocusedTextInfo> found = co_await readCaretWindow();
  if (!found) co_return noFocusedInput();
  const FocusedTextInfo& read = *found;
  std::int64_t anchor = read->caret;
  if (hint) {
    anchor = *hint;
  } else if (read->hasSelection()) {
    anchor = next ? read->selectionEnd : read->selectionStart;
  }
  const auto length = static_cast<std::int64_t>(read->text.size());
  const std::int64_t from = read->toLocalOffset(anchor);
  if (read->browserTextPattern) {
    // Settled before a key is pressed: at the text's end there is no next word, and at index 0 no
    // previous one. In a text of 12 characters, from = 12 fails for next and from = 0 for
    // previous.
    if (next ? from >= length : from < 1) co_return noWord(next);
    std::optional<Outcome<Unit>> byKeys = co_await selectWordByKeys(next, read);
    // Only a success ends the action here. A failed press and an empty result, which
    // selectWordByKeys has already logged, both go on to the selection by offsets.
    if (byKeys && byKeys->ok()) co_return std::move(*byKeys);
    if (byKeys) {
      warning("Ctrl+Shift+" + arrow(next) +
              " path failed on browser surface; falling back to programmatic selection");
    }
  }
  const auto word = next ? text_units::nextWordAfter(read->text, from) : text_units::lastWordBefore(read->text, from);
  if (!word) {
    debug(next ? "Select next word: no word after caret" : "Select previous word: no word before caret");
    co_return noWord(next);
  }
  info("Selecting " + direction(next) + " word at " +
       range(read->toDocumentOffset(word->start), read->toDocumentOffset(word->end)));
  co_return co_await selectLocal(read, *word);
}

// Brings the caret to the word with plain arrows and then extends over it with one
// Ctrl+Shift+arrow. No value means that the caret moved but nothing was selected; a failure is
// that of the key press that stopped it.
QCoro::Task<std::optional<Outcome<Unit>>> VoiceCommandActionExecutor::selectWordByKeys(bool next,
                                                                                       FocusedTextInfo read) {
  const std::string key = arrow(next);
  const int arrowKey = next ? kRight : kLeft;
  if (!read->hasSelection()) {
    const std::int64_t caret = read->toLocalOffset(read->caret);
    // Separators between caret and word are stepped over without Shift, so they do not become part
    // of the selection. In "hello, world" with the caret at 5, the comma and the space take two
    // presses of Right.
    const std::int64_t skip =
        next ? text_units::nonWordRunAhead(read->text, caret) : text_units::nonWordRunBehind(read->text, caret);
    info("Selecting " + direction(next) + " word via Ctrl+Shift+" + key + " (browser surface, snapshotTextLen=" +
         std::to_string(read->text.size()) + ", skipNonWord=" + std::to_string(skip) + ")");
    for (std::int64_t i = 0; i < skip; ++i) {
      const Outcome<Unit> skipped = co_await press(arrowKey);
      if (!skipped.ok()) {
        warning("Skip-" + key + " keypress failed on browser surface at step " + std::to_string(i) +
                "; aborting shortcut path");
        co_return skipped;
      }
    }
  } else {
    info("Selecting " + direction(next) + " word via collapse + Ctrl+Shift+" + key + " (browser surface, selection=" +
         range(read->selectionStart, read->selectionEnd) + ")");
    // With a selection, one plain arrow collapses it to the edge the word is sought from. No
    // separators are counted on this path.
    const Outcome<Unit> collapsed = co_await press(arrowKey);
    if (!collapsed.ok()) co_return collapsed;
  }
  const Outcome<Unit> extended = co_await press(arrowKey, true, true);
  if (extended.ok()) {
    const std::optional<FocusedTextInfo> after = co_await readCaretWindow();
    // All three conditions are needed to say that Shift was dropped. If the field gives no read
    // afterwards, the result of the key press itself stands.
    if (after && !(*after)->hasSelection() && (*after)->caret != read->caret) {
      warning("Ctrl+Shift+" + key + " processed as " + key + " only on browser surface (caret moved " +
              std::to_string(read->caret) + "\u2192" + std::to_string((*after)->caret) +
              " with no selection); falling back to programmatic word selection");
      co_return std::nullopt;
    }
  }
  co_return extended;
}

// Selects from the start of the first phrase to the end of the second, both included. The two are
// looked up in one read, so their indices can be joined into one span.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::selectRange(Text start, Text end) {
  const Outcome<FocusedTextInfo> found = co_await readFocusedText();
  if (!found.ok()) co_return found.failurePtr();
  const FocusedTextInfo& read = found.value();
  const Outcome<TextOccurrence> first = findNearCaret(read, start, {.what = "Select range: start phrase "});
  if (!first.ok()) co_return first.failurePtr();
  // The search begins where the start phrase ends, so the range cannot run backwards or overlap
  // itself. A start phrase at 10-15 and an end phrase at 30-34 give 10-34, while an end phrase at
  // 2-6 is not considered.
  const auto last = findOccurrenceAfter(read->text, first.value().end, end);
  if (last) {
    debug("findOccurrenceAfter(" + std::to_string(first.value().end) + "): " + base::text_shape(end) + " \u2192 " +
          base::text_shape(last->matchedText) + " (" + (last->exact ? "exact" : "approximate") + ")");
  }
  if (!last) {
    warning("Select range: end phrase " + base::text_shape(end) + " not found after " + base::text_shape(start) +
            " in field");
    co_return couldNotFind(end);
  }
  const Span span{first.value().start, last->end};
  info("Selecting range " + base::text_shape(start) + " through " + base::text_shape(end) + " at " +
       range(read->toDocumentOffset(span.start), read->toDocumentOffset(span.end)) + " (local " +
       range(span.start, span.end) + ", windowed=" + flag(read->windowed) + ")");
  co_return co_await selectLocal(read, span);
}

QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::selectText(Text phrase) {
  const Outcome<FocusedTextInfo> found = co_await readFocusedText();
  if (!found.ok()) co_return found.failurePtr();
  FocusedTextInfo read = found.value();
  // A text-pattern field may give no text on the plain read and still give some around the caret.
  // That window replaces the read only if it holds text; otherwise the search runs on the empty
  // one and reports the phrase as not found.
  if (read->text.empty() && read->textPattern) {
    const std::optional<FocusedTextInfo> window = co_await readCaretWindow();
    if (window && !(*window)->text.empty()) read = *window;
  }
  const Outcome<TextOccurrence> occurrence =
      findNearCaret(read, phrase, {.what = "Select text: ", .showWindowed = true});
  if (!occurrence.ok()) co_return occurrence.failurePtr();
  const Span span{occurrence.value().start, occurrence.value().end};
  info("Selecting phrase " + base::text_shape(phrase) + " at " +
       range(read->toDocumentOffset(span.start), read->toDocumentOffset(span.end)) + " (local " +
       range(span.start, span.end) + ", windowed=" + flag(read->windowed) + ")");
  // The span belongs to whichever read was searched, so that same read goes along to be turned
  // into document offsets.
  co_return co_await selectLocal(read, span);
}

}  // namespace app
