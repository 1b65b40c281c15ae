// The caret, line and newline actions. Browser surfaces, whose read may be
// a window with a stale caret, are driven with real key presses first and
// fall back to a move worked out on the read.
#include <algorithm>

#include "app/voice_actions/execution/executor_support.h"
#include "app/voice_actions/execution/voice_command_action_executor.h"
#include "app/voice_actions/text/caret_targets.h"

namespace app {

using namespace voice_action_support;

// On a browser surface the Ctrl+End press needs no position, so it does not matter how much of the
// text the read holds. On other surfaces, or when that press fails, the length of the read text is
// the position to move to. A failed read returns before a key is pressed.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::moveCaretEnd() {
  const Outcome<FocusedTextInfo> read = co_await readFocusedText();
  if (!read.ok()) co_return read.failurePtr();
  const FocusedTextInfo& field = read.value();
  const std::string length = std::to_string(field->text.size());
  if (field->browserTextPattern) {
    info("Moving caret to end via Ctrl+End (browser surface, snapshotTextLen=" + length + ")");
    const Outcome<Unit> pressed = co_await press(kEnd, true);
    if (pressed.ok()) co_return pressed;
    warning("Ctrl+End failed on browser surface; falling back to moveCaretTo");
  }
  info("Moving caret to end: " + length);
  co_return co_await moveCaretTo(static_cast<std::int64_t>(field->text.size()));
}

// Works out the target as an index into the read text and turns it into a document offset at the
// very end. The index means something only together with the read it came from, so read and target
// have to change as a pair.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::moveCaretLine(bool toStart) {
  const Outcome<FocusedTextInfo> first = co_await readFocusedText();
  if (!first.ok()) co_return first.failurePtr();
  FocusedTextInfo read = first.value();
  const auto targetOf = [toStart](const FocusedTextInfo& r) {
    const std::int64_t caret = caretReference(r);
    return toStart ? caret_targets::lineStartIndex(r, caret) : caret_targets::lineEndIndex(r, caret);
  };
  std::int64_t target = targetOf(read);
  // The line's edge may lie beyond the text of the first read. The wider read then replaces that
  // read and the target is computed afresh on it. If there is no wider read, the first target
  // stands.
  if (caret_targets::needsWiderRead(read, target, toStart)) {
    const std::optional<FocusedTextInfo> wider = co_await readWideCaretWindow();
    if (wider) {
      read = *wider;
      target = targetOf(read);
    }
  }
  const std::int64_t docTarget = read->toDocumentOffset(target);
  info(std::string("Moving caret to line ") + (toStart ? "start" : "end") + ": " + std::to_string(docTarget) +
       " (caret=" + std::to_string(read->caret) + ", sliceStart=" + std::to_string(read->sliceBase()) +
       ", sliceLen=" + std::to_string(read->text.size()) + ")");
  co_return co_await moveCaretTo(docTarget);
}

// Tries three routes in order: End and Enter on a browser surface, a move to the next line start
// found in the read, and a typed newline when no further line exists. The hint is a document
// offset and may be absent.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::moveCaretNextLine(std::optional<std::int64_t> hint) {
  const Outcome<FocusedTextInfo> read = co_await readFocusedText();
  if (!read.ok()) co_return read.failurePtr();
  const FocusedTextInfo& field = read.value();
  const auto length = static_cast<std::int64_t>(field->text.size());
  if (field->browserTextPattern) {
    // On a browser surface "next line" opens a new line after this one.
    info("Moving to next line via End+Enter (browser surface, snapshotTextLen=" + std::to_string(length) + ")");
    const Outcome<Unit> end = co_await press(kEnd);
    if (!end.ok()) {
      warning("End keypress failed on browser surface; falling back to snapshot-based next line");
    } else {
      const Outcome<Unit> enter = co_await press(kEnter);
      if (enter.ok()) {
        // Set after Enter has succeeded, since End by itself adds no text. The caller collects it
        // through takeTypedBreak.
        typedBreak_ = Text{U"\n"};
        co_return enter;
      }
      warning("Enter keypress failed on browser surface after End; falling back to snapshot-based next line");
    }
  }
  std::int64_t caret = field->toLocalOffset(field->caret);
  if (hint) {
    const std::int64_t local = field->toLocalOffset(*hint);
    // The hint replaces the caret only when the read puts the caret at 0 in a text that is not
    // empty and the hint lies further on. With 40 characters, caret 0 and a local hint of 25, the
    // search starts at 25; with caret 12 the hint is ignored.
    if (caret == 0 && length > 0 && local > 0) {
      debug("moveCaretNextLine: snapshot caret=0 with " + std::to_string(length) +
            " chars looks stale; using preInsertionCaret hint=" + std::to_string(*hint) +
            " (local=" + std::to_string(local) + ")");
      caret = local;
    }
  }
  // The upper bound is length itself, not length - 1, because a caret may stand behind the last
  // character. For 40 characters a caret of 45 becomes 40.
  const std::int64_t searchFrom = std::clamp<std::int64_t>(caret, 0, length);
  if (const auto next = caret_targets::nextLineStart(field->text, searchFrom)) {
    const std::int64_t docK = field->toDocumentOffset(next->start);
    info("Moving caret to next line start: " + std::to_string(docK) + " (delimiter=\"" +
         toUtf8(TextView(field->text).substr(static_cast<std::size_t>(next->delimiter), 1)) + "\" at " +
         std::to_string(next->delimiter) + ", searchFrom=" + std::to_string(searchFrom) + ")");
    co_return co_await moveCaretTo(docK);
  }
  info("No next line found from caret; inserting newline (searchFrom=" + std::to_string(searchFrom) +
       ", textLen=" + std::to_string(length) + ")");
  const Outcome<Unit> inserted = co_await insertText(Text{U"\n"});
  if (inserted.ok()) typedBreak_ = Text{U"\n"};
  // An unverified write ends here as the result, without the Enter fallback and without a recorded
  // break.
  if (inserted.ok() || isWriteUnverified(inserted.failure())) co_return inserted;
  warning("insertText newline failed; falling back to Enter key");
  const Outcome<Unit> pressed = co_await press(kEnter);
  if (pressed.ok()) typedBreak_ = Text{U"\n"};
  co_return pressed;
}

// Writes the whole text in one go and turns to Enter when that fails outright. The caller passes
// at least 1 for breaks, so the fallback presses at least one key.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::insertNewline(Text text, int breaks) {
  info("Inserting newline text (" + std::to_string(text.size()) + " chars, " + std::to_string(breaks) +
       " break(s))");
  const Outcome<Unit> inserted = co_await insertText(text);
  if (inserted.ok()) typedBreak_ = text;
  if (inserted.ok() || isWriteUnverified(inserted.failure())) co_return inserted;
  warning("Direct newline insertion failed; falling back to Enter key simulation (" + std::to_string(breaks) + ")");
  for (int i = 0; i < breaks; ++i) {
    const Outcome<Unit> pressed = co_await press(kEnter);
    if (!pressed.ok()) co_return pressed;
  }
  // Enter types nothing but line breaks, so the record holds that many newlines and not the text
  // that was asked for. With breaks = 2 it is two newline characters.
  typedBreak_ = Text(static_cast<std::size_t>(breaks), U'\n');
  co_return Unit{};
}

}  // namespace app
