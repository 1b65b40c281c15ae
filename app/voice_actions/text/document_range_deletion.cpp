/*
 * Deletes a document range by selecting it and then trying ways to clear the selection, with a
 * fresh read after each to see whether a selection is left. When expected text is given,
 * anchoredTier first looks for it by content in a browser surface, and its fallThrough flag tells
 * deleteDocumentRange whether the way by offsets may still run. That way goes from Backspace to
 * replaceSelection to the Delete key and stops once no selection is left. Success rests on the
 * selection being gone; the text itself is not compared.
 */
#include "app/voice_actions/text/document_range_deletion.h"

#include <string>

#include "app/core/logging/logging_service.h"
#include "app/injection/automation/text_automation.h"
#include "app/voice_actions/text/text_units.h"

namespace app {
namespace {

constexpr std::string_view kTag = "VoiceCommandAction";

FailurePtr automationFailure(std::string_view message) { return makeFailure<TextAutomationFailure>(message); }

std::string range(std::int64_t start, std::int64_t end) { return std::to_string(start) + "-" + std::to_string(end); }

}  // namespace

void DocumentRangeDeletion::debug(const std::string& message) const { logging_.debug(message, kTag); }
void DocumentRangeDeletion::warning(const std::string& message) const {
  logging_.warning(message, kTag, std::nullopt, {});
}

QCoro::Task<std::optional<FocusedTextInfo>> DocumentRangeDeletion::readCaretWindow() {
  // The whole text is read only when the window fails or comes back empty. None means that the
  // second read gave nothing either.
  const FocusedTextWindow window{.windowBeforeChars = kCaretWindow, .windowAfterChars = kCaretWindow};
  const auto windowed = co_await automation_.getFocusedTextInfo(window)();
  // A window that came back empty may be a surface that cannot cut one.
  if (windowed.ok() && windowed.value() && !(*windowed.value())->text.empty()) co_return windowed.value();
  const auto whole = co_await automation_.getFocusedTextInfo()();
  if (whole.ok() && whole.value()) co_return whole.value();
  co_return std::nullopt;
}

// While fallThrough is true the caller ignores the returned outcome and goes on by offsets. Both
// reference arguments must outlive the suspended task; deleteDocumentRange keeps them in its own
// frame and awaits at once.
QCoro::Task<Outcome<Unit>> DocumentRangeDeletion::anchoredTier(std::int64_t start, std::int64_t end,
                                                               const Text& expectedText, bool& fallThrough) {
  fallThrough = true;
  const auto read = co_await readCaretWindow();
  if (!read || !(*read)->browserTextPattern) co_return Unit{};
  const text_units::AnchorTrim anchor = text_units::trimAnchorText(expectedText);
  if (anchor.text.empty()) co_return Unit{};
  SelectionByTextQuery query;
  query.text = anchor.text;
  // The offsets shrink with the trimmed anchor: for the range 10-17 with one character stripped at
  // each side, the query targets 11-16.
  query.start = start + anchor.leadingStripped;
  query.targetStart = start + anchor.leadingStripped;
  query.targetEnd = end - anchor.trailingStripped;
  const TextTask<SelectionByTextResult> selectByText = automation_.setSelectionByText(std::move(query));
  const auto selected = co_await selectByText();
  if (!selected.ok()) {
    // An error ends the deletion, unlike an anchor that was merely not found, which leaves
    // fallThrough true.
    fallThrough = false;
    warning("Delete range: setSelectionByText raised \"" + toUtf8(selected.failure().message()) +
            "\"; refusing to fall through");
    co_return selected.failurePtr();
  }
  if (!selected.value()->selected) {
    debug("Delete range: browser text-anchored select could not locate " + std::to_string(anchor.text.size()) +
          "-char anchor; falling through to standard tiers");
    co_return Unit{};
  }
  // From here the field may change, so a later failure must not start the way by offsets: the same
  // range could by then cover other text.
  fallThrough = false;
  const auto pressed = co_await automation_.simulateKeyPress(kBackspace)();
  if (!pressed.ok()) {
    warning("Delete range: Backspace keypress raised \"" + toUtf8(pressed.failure().message()) +
            "\"; refusing to fall through (anchored select had already succeeded so DOM state may be inconsistent)");
    co_return pressed.failurePtr();
  }
  const auto after = co_await readCaretWindow();
  // Without a read the outcome is unknown and is reported as a failure, whereas selectionLeft in
  // deleteDocumentRange takes the same case as nothing selected.
  if (!after) {
    warning("Delete range: post-Backspace read failed; refusing to report anchored delete as success");
    co_return automationFailure("Post-delete read failed; deletion state unknown");
  }
  if (!(*after)->hasSelection()) {
    debug("Delete range: browser text-anchored Backspace succeeded (" + std::to_string(anchor.text.size()) +
          "-char anchor, leadingStripped=" + std::to_string(anchor.leadingStripped) +
          ", trailingStripped=" + std::to_string(anchor.trailingStripped) + ")");
    co_return Unit{};
  }
  warning("Delete range: browser text-anchored Backspace left selection intact (selection=[" +
          std::to_string((*after)->selectionStart) + "," + std::to_string((*after)->selectionEnd) +
          "]); refusing to fall through");
  co_return automationFailure("Anchored Backspace left selection intact");
}

QCoro::Task<Outcome<Unit>> DocumentRangeDeletion::deleteDocumentRange(std::int64_t start, std::int64_t end,
                                                                      std::optional<Text> expectedText) {
  debug("Delete range: " + range(start, end));
  if (expectedText && !expectedText->empty()) {
    bool fallThrough = true;
    const Outcome<Unit> anchored = co_await anchoredTier(start, end, *expectedText, fallThrough);
    // Going on by the same offsets works because anchoredTier has pressed no key when it leaves
    // the flag true.
    if (!fallThrough) co_return anchored;
  }
  const auto selected = co_await automation_.setSelection(start, end, expectedText)();
  if (!selected.ok()) co_return selected.failurePtr();

  // Each way is checked by a fresh read; as in the selection's deletion, a
  // read that gives nothing is the empty read, which selects nothing.
  const auto selectionLeft = [this]() -> QCoro::Task<bool> {
    // The captured this lives in the lambda object, not in the coroutine's frame, so selectionLeft
    // must stay a named local that outlives each await.
    const auto read = co_await readCaretWindow();
    co_return read && (*read)->hasSelection();
  };

  const auto backspace = co_await automation_.simulateKeyPress(kBackspace)();
  // A failed key press is only logged; the read that follows decides whether the next way is
  // tried.
  if (!backspace.ok()) warning("Delete range: Backspace failed; falling back");
  const bool leftAfterBackspace = co_await selectionLeft();
  if (!leftAfterBackspace) {
    debug("Delete range: Backspace succeeded");
    co_return Unit{};
  }

  warning("Delete range: Backspace left selection; trying replaceSelection");
  const TextTask<Unit> clear = automation_.replaceSelection(Text{});
  const auto replaced = co_await clear();
  // Unlike the Backspace above, a failure from here on ends the deletion at once.
  if (!replaced.ok()) co_return replaced.failurePtr();
  const bool leftAfterReplace = co_await selectionLeft();
  if (!leftAfterReplace) {
    debug("Delete range: replaceSelection succeeded");
    co_return Unit{};
  }

  warning("Delete range: replaceSelection left selection; trying Delete key");
  const auto deleted = co_await automation_.simulateKeyPress(kDelete)();
  if (!deleted.ok()) co_return deleted.failurePtr();
  const auto last = co_await readCaretWindow();
  if (!last || !(*last)->hasSelection()) co_return Unit{};

  // Nothing took the text away: collapse the selection so that nothing
  // types over it, and say the deletion did not happen.
  warning("Delete range: all strategies left selection; collapsing");
  // Collapsing to the end leaves the caret after the text that stayed. The result is a failure
  // even when the collapse works.
  const std::int64_t e = (*last)->selectionEnd;
  const auto collapsed = co_await automation_.setSelection(e, e)();
  if (!collapsed.ok()) co_return collapsed.failurePtr();
  co_return automationFailure("Deletion left the text in place");
}

}  // namespace app
