/*
 * Turns each voice command into a task and supplies the steps from which the caret, deletion,
 * selection, copy and format actions are built. A typical action reads the focused field, finds
 * its target as indices into that read, converts them to document offsets and then sends a
 * selection, a write or a key press through the text automation. Failures travel back as outcomes,
 * and a step that fails usually ends the action or leads to its fallback. Two results outlive an
 * action, the typed line break and the last removed dictated word, and each can be taken once.
 */
#include "app/voice_actions/execution/voice_command_action_executor.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/voice_actions/execution/executor_support.h"
#include "app/voice_actions/text/occurrence_finder.h"
#include "base/failure.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {

using namespace voice_action_support;
using A = VoiceCommandAction;

namespace {

// The format toggles: what the user hears, the attribute read back and the
// key that toggles it with Ctrl.
struct FormatToggle {
  // The label goes into log lines and the failure message. Both views point at string literals, so
  // they stay valid however long the struct is kept.
  std::string_view label;
  std::string_view attribute;
  int key;
};

// The default case stands for underline. Execute passes just bold, italic and underline to
// toggleFormat, which is where the action comes from.
FormatToggle formatToggle(A action) {
  switch (action) {
    case A::boldText:
      return {"Bold", "fontWeight", VoiceCommandActionExecutor::kKeyB};
    case A::italicizeText:
      return {"Italic", "isItalic", VoiceCommandActionExecutor::kKeyI};
    default:
      return {"Underline", "underlineStyle", VoiceCommandActionExecutor::kKeyU};
  }
}

// A missing map and a missing name give the same empty result. Callers that need to tell them
// apart have to look at the map itself, as toggleFormat does.
std::optional<uiruntime::ChannelValue> attributeOf(const std::optional<FormatAttributes>& map, std::string_view name) {
  if (!map) return std::nullopt;
  const auto found = map->find(std::string(name));
  if (found == map->end()) return std::nullopt;
  return found->second;
}

std::string describe(const std::optional<uiruntime::ChannelValue>& value) {
  if (!value) return "none";
  return uiruntime::describe(*value);
}

// Text made of white space alone counts as blank, just like an absent one. A plain Text can be
// passed too, as copyRange does, since it converts to the optional.
bool blank(const std::optional<Text>& text) { return !text || trimSpace(*text).empty(); }

}  // namespace

// The deletion helper is built from the parameter and not from deps_, so it does not depend on the
// order in which the two members are declared.
VoiceCommandActionExecutor::VoiceCommandActionExecutor(Deps deps)
    : deps_(deps), deletion_(deps.automation, deps.logging) {}

void VoiceCommandActionExecutor::debug(const std::string& line) const { deps_.logging.debug(line, kActionTag); }
void VoiceCommandActionExecutor::info(const std::string& line) const { deps_.logging.info(line, kActionTag); }
void VoiceCommandActionExecutor::warning(const std::string& line) const {
  deps_.logging.warning(line, kActionTag, std::nullopt, {});
}

// Hands the word over and clears it in one step, so a second call without a new deletion in
// between gives nothing.
std::optional<Text> VoiceCommandActionExecutor::takeLastRemovedDictatedWord() {
  return std::exchange(lastRemovedDictatedWord_, std::nullopt);
}

// Like the removed word, the break can be collected once, so one typed break is not accounted for
// twice.
std::optional<Text> VoiceCommandActionExecutor::takeTypedBreak() { return std::exchange(typedBreak_, std::nullopt); }

// Builds the task for a command; the field is first touched when that task is run. The lambdas
// copy the arguments they need, so the task does not depend on args staying alive. They hold a
// bare pointer to this executor, which has to outlive them.
ActionTask VoiceCommandActionExecutor::execute(VoiceCommandAction action, std::optional<VoiceCommandArgs> args) {
  // Absent arguments become a default set, so the cases below can test single fields without first
  // asking whether there were arguments.
  const VoiceCommandArgs a = args.value_or(VoiceCommandArgs{});
  const auto task = [](auto body) { return ActionTask(std::move(body)); };
  switch (action) {
    // These commands have no work to do in this executor and end in success without reading the
    // field.
    case A::insertMacro:
    case A::insertPunctuation:
    case A::insertTab:
    case A::insertShiftTab:
    case A::flowMode:
    case A::endFlow:
    case A::cancelFlow:
    case A::contextualEditMode:
      return task([] { return succeeded(); });
    case A::capsOn:
    case A::capsOff:
      // Takes effect as soon as execute is called, not when the returned task runs. The task
      // itself just reports success.
      deps_.transcript.setAllCaps(action == A::capsOn);
      return task([] { return succeeded(); });
    case A::pressTab:
      return task([this] { return press(kTab); });
    case A::undo:
      info("Undoing last edit (Ctrl+Z)");
      return task([this] { return press(kKeyZ, true); });
    case A::pasteClipboard:
      info("Pasting from clipboard");
      return task([this] { return press(kKeyV, true); });
    case A::moveCaretStart:
      info("Moving caret to start");
      return task([this] { return moveCaretTo(0); });
    case A::moveCaretEnd:
      return task([this] { return moveCaretEnd(); });
    case A::moveCaretLineStart:
    case A::moveCaretLineEnd:
      return task([this, start = action == A::moveCaretLineStart] { return moveCaretLine(start); });
    case A::moveCaretNextLine:
      return task([this, hint = a->preInsertionCaretPosition] { return moveCaretNextLine(hint); });
    case A::insertNewline: {
      // Line breaks are made uniform before counting, so a "\r\n" counts as one break and not two.
      // "\r\n\r\n" becomes "\n\n" with 2 breaks, an absent text becomes one "\n", and a text
      // without any break still gets 1 for the Enter fallback.
      const Text text = unixLineBreaks(a->replacementText.value_or(Text{U"\n"}));
      const auto counted = std::count(text.begin(), text.end(), U'\n');
      const int breaks = static_cast<int>(std::max<std::ptrdiff_t>(counted, 1));
      return task([this, text, breaks] { return insertNewline(text, breaks); });
    }
    case A::selectText:
      // A blank phrase names nothing to look for, so the command succeeds without a read. The
      // other phrase commands below are guarded in the same way.
      if (blank(a->text)) return task([] { return succeeded(); });
      return task([this, phrase = *a->text] { return selectText(phrase); });
    case A::selectRange:
      // One blank end is enough to make the range undefined, and the command then succeeds without
      // touching the field.
      if (blank(a->start) || blank(a->end)) return task([] { return succeeded(); });
      return task([this, s = *a->start, e = *a->end] { return selectRange(s, e); });
    case A::selectLastWord:
      return task([this] { return selectLastWord(); });
    case A::selectPreviousWord:
    case A::selectNextWord:
      return task([this, next = action == A::selectNextWord, hint = a->preInsertionCaretPosition] {
        return selectWord(next, hint);
      });
    case A::selectPreviousSentence:
    case A::selectNextSentence:
      return task([this, next = action == A::selectNextSentence] { return selectSentence(next); });
    case A::clearSelection:
      return task([this] { return clearSelection(); });
    case A::deleteLastWord:
    case A::deleteNextWord:
    case A::deleteCurrentLine:
    case A::deleteCurrentParagraph:
    case A::deleteLastSentence:
      return task([this, action] { return deleteUnit(action); });
    case A::deleteLastUtterance:
      return task([this] { return deleteLastUtterance(); });
    case A::deleteLastDictatedWord:
      return task([this] { return deleteLastDictatedWord(); });
    case A::deleteLastOccurrence:
      if (blank(a->text)) return task([] { return succeeded(); });
      return task([this, phrase = *a->text] { return deleteLastOccurrence(phrase); });
    case A::deleteSelection:
      return task([this] { return deleteSelection(); });
    case A::macroStart:
    case A::macroEnd:
      return task([this, start = action == A::macroStart] { return macroEdge(start); });
    case A::acceptAllPlaceholders:
      return task([this] { return acceptAllPlaceholders(); });
    case A::capitalizeText:
      if (blank(a->text)) return task([] { return succeeded(); });
      return task([this, phrase = *a->text] { return capitalizeText(phrase); });
    case A::goToText:
      if (blank(a->text)) return task([] { return succeeded(); });
      return task([this, phrase = *a->text] { return goToText(phrase); });
    case A::copyText:
      if (blank(a->text)) return task([] { return succeeded(); });
      return task([this, phrase = *a->text] { return copyText(phrase); });
    case A::copyRange:
      // Only absent phrases stop the command here, unlike selectRange above. A phrase that is
      // present but blank goes on to copyRange, which then copies the current selection.
      if (!a->start || !a->end) return task([] { return succeeded(); });
      return task([this, s = *a->start, e = *a->end] { return copyRange(s, e); });
    case A::copySelection:
      return task([this] { return copySelection(); });
    case A::boldText:
    case A::italicizeText:
    case A::underlineText:
      return task([this, action] { return toggleFormat(action); });
    case A::scratchpadOpen:
      return task([this] { return scratchpadOpen(); });
    case A::scratchpadTransfer:
      return task([this] { return scratchpadCommand(ScratchpadCommand::transfer); });
    case A::scratchpadClear:
      return task([this] { return scratchpadCommand(ScratchpadCommand::clear); });
    case A::scratchpadClose:
      return task([this] { return scratchpadCommand(ScratchpadCommand::close); });
  }
  // Reached for a value that none of the cases names. The switch has no default, so a compiler
  // with switch warnings on can point out a new command that lacks a case.
  return task([] { return succeeded(); });
}

// ---- Reads and single steps ----

QCoro::Task<std::optional<FocusedTextInfo>> VoiceCommandActionExecutor::readCaretWindow() {
  return deletion_.readCaretWindow();
}

// Flattens the two ways a read can come to nothing: a failed read keeps its own failure, and a
// read without a focused field becomes noFocusedInput. Callers therefore have a single check to
// make before they use the value.
QCoro::Task<Outcome<FocusedTextInfo>> VoiceCommandActionExecutor::readFocusedText() {
  // Held in a local so that the callable, with whatever it captured, stays alive until the await
  // on the next line is over. The single-step methods below do the same.
  const TextTask<std::optional<FocusedTextInfo>> task = deps_.automation.getFocusedTextInfo();
  const Outcome<std::optional<FocusedTextInfo>> read = co_await task();
  if (!read.ok()) co_return read.failurePtr();
  if (!read.value()) co_return noFocusedInput();
  co_return *read.value();
}

// Searches the read for the phrase closest to the caret reference. The indices it returns are
// local to that read, so callers convert them before they address the document. A miss is logged
// and becomes a NotFoundFailure that names the phrase.
Outcome<TextOccurrence> VoiceCommandActionExecutor::findNearCaret(const FocusedTextInfo& read, TextView phrase,
                                                                  PhraseSearch search) const {
  const std::int64_t caret = caretReference(read);
  std::optional<TextOccurrence> found = findClosestOccurrence(read->text, caret, phrase, search.strategies);
  if (found) {
    // The words as shapes: the phrase and what matched it are the patient's.
    debug("findClosestOccurrence: " + base::text_shape(phrase) + " \u2192 " + base::text_shape(found->matchedText) +
          " (" + (found->exact ? "exact" : "phonetic") + ") at " + std::to_string(found->start) + "-" +
          std::to_string(found->end));
    return std::move(*found);
  }
  warning(std::string(search.what) + ": " + base::text_shape(phrase) + " not found in field (" +
          std::to_string(read->text.size()) + " chars, caret=" + std::to_string(caret) +
          (search.showWindowed ? ", windowed=" + flag(read->windowed) : std::string()) + ")");
  return couldNotFind(phrase);
}

// For callers that just need to know whether something is selected. A read that gives nothing
// looks the same to them as a field without a selection.
QCoro::Task<FocusedTextInfo> VoiceCommandActionExecutor::readFocusedOrEmpty() {
  const std::optional<FocusedTextInfo> read = co_await readCaretWindow();
  co_return read.value_or(emptyRead());
}

// Asks for the same number of characters on both sides of the caret. A failed read, no field and
// an empty text all give no value, so a caller with an earlier read can simply keep it.
QCoro::Task<std::optional<FocusedTextInfo>> VoiceCommandActionExecutor::readWideCaretWindow() {
  const FocusedTextWindow window{.windowBeforeChars = kWideCaretWindow, .windowAfterChars = kWideCaretWindow};
  const TextTask<std::optional<FocusedTextInfo>> task = deps_.automation.getFocusedTextInfo(window);
  const Outcome<std::optional<FocusedTextInfo>> read = co_await task();
  if (!read.ok() || !read.value() || (*read.value())->text.empty()) co_return std::nullopt;
  co_return *read.value();
}

QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::deleteDocumentRange(std::int64_t start, std::int64_t end,
                                                                           std::optional<Text> expectedText) {
  // The expected text is what the caller read at these offsets. The deletion helper gets it along
  // with the range, so it has something to hold the field against.
  return deletion_.deleteDocumentRange(start, end, std::move(expectedText));
}

// The flags come as ctrl, then shift, the reverse of pressBatch. Swapping them still compiles, as
// both are bool, but turns Ctrl+C into Shift+C.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::press(int vkCode, bool ctrl, bool shift) {
  const TextTask<Unit> task = deps_.automation.simulateKeyPress(vkCode, KeyModifiers{.ctrl = ctrl, .shift = shift});
  co_return co_await task();
}

// Sends all the repeats as one request to the automation, which spares the walk a round trip per
// key. The flags come as shift, then ctrl.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::pressBatch(int vkCode, int count, bool shift, bool ctrl) {
  const TextTask<Unit> task = deps_.automation.simulateKeyPressBatch(vkCode, count, shift, ctrl);
  co_return co_await task();
}

QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::moveCaretTo(std::int64_t position) {
  const TextTask<Unit> task = deps_.automation.moveCaretTo(position);
  co_return co_await task();
}

QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::insertText(Text text) {
  const TextTask<Unit> task = deps_.automation.insertText(std::move(text));
  co_return co_await task();
}

// Start and end are document offsets, and equal values place a caret without selecting. Callers
// pass the text they read in that range as expected, or no value when the range is empty.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::setSelection(std::int64_t start, std::int64_t end,
                                                                    std::optional<Text> expected) {
  const TextTask<Unit> task = deps_.automation.setSelection(start, end, std::move(expected));
  co_return co_await task();
}

QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::replaceSelection(Text text) {
  const TextTask<Unit> task = deps_.automation.replaceSelection(std::move(text));
  co_return co_await task();
}

// The selecting counterpart of deleteLocal: offsets and expected text come from the one read the
// span was found in.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::selectLocal(FocusedTextInfo read, Span span) {
  const std::int64_t start = read->toDocumentOffset(span.start);
  const std::int64_t end = read->toDocumentOffset(span.end);
  co_return co_await setSelection(start, end, text_units::safeSubstring(read->text, span.start, span.end));
}

// ---- Phrase and clipboard actions ----

QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::copySelection() {
  // A field that cannot be read looks like one with nothing selected, so Ctrl+C is not pressed and
  // the action succeeds.
  const FocusedTextInfo read = co_await readFocusedOrEmpty();
  if (read->selectionStart == read->selectionEnd) {
    debug("Copy selection: no selection to copy");
    co_return Unit{};
  }
  info("Copying selection at " + range(read->selectionStart, read->selectionEnd));
  co_return co_await press(kKeyC, true);
}

// Copies by selecting the phrase and pressing Ctrl+C, so the phrase stays selected afterwards and
// replaces any earlier selection.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::copyText(Text phrase) {
  const Outcome<FocusedTextInfo> read = co_await readFocusedText();
  if (!read.ok()) co_return read.failurePtr();
  // The trailing underscore keeps this name from hiding the info() log method, which is called
  // further down.
  const FocusedTextInfo& info_ = read.value();
  const Outcome<TextOccurrence> occurrence = findNearCaret(info_, phrase, {.what = "Copy text"});
  if (!occurrence.ok()) co_return occurrence.failurePtr();
  const TextOccurrence& found = occurrence.value();
  const std::int64_t docStart = info_->toDocumentOffset(found.start);
  const std::int64_t docEnd = info_->toDocumentOffset(found.end);
  info("Copying " + base::text_shape(phrase) + " at " + range(docStart, docEnd) + " (local " +
       range(found.start, found.end) +
       ", windowed=" + flag(info_->windowed) + ")");
  const Outcome<Unit> selected =
      co_await setSelection(docStart, docEnd, text_units::safeSubstring(info_->text, found.start, found.end));
  // Without this return, Ctrl+C would copy whatever was selected before, and the user would paste
  // something other than the phrase.
  if (!selected.ok()) co_return selected;
  co_return co_await press(kKeyC, true);
}

QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::copyRange(Text start, Text end) {
  // The selection step of a blank phrase succeeds without selecting, as a
  // spoken "select ... through" does; what is selected is copied.
  if (!blank(start) && !blank(end)) {
    const Outcome<Unit> selected = co_await selectRange(std::move(start), std::move(end));
    // A range that was not found must not reach Ctrl+C either, because the clipboard would then
    // receive the earlier selection.
    if (!selected.ok()) co_return selected;
  }
  co_return co_await press(kKeyC, true);
}

// Puts the caret in front of the closest occurrence and selects nothing. The match's end is not
// needed here.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::goToText(Text phrase) {
  const Outcome<FocusedTextInfo> read = co_await readFocusedText();
  if (!read.ok()) co_return read.failurePtr();
  const FocusedTextInfo& field = read.value();
  const Outcome<TextOccurrence> occurrence = findNearCaret(field, phrase, {.what = "Go to text"});
  if (!occurrence.ok()) co_return occurrence.failurePtr();
  const TextOccurrence& found = occurrence.value();
  const std::int64_t docStart = field->toDocumentOffset(found.start);
  info("Moving caret to " + base::text_shape(phrase) + " at position " + std::to_string(docStart) + " (local " +
       std::to_string(found.start) + ", windowed=" + flag(field->windowed) + ")");
  co_return co_await moveCaretTo(docStart);
}

// Puts the whole matched phrase in capitals, not just its first letters. The caret is noted from
// the read before the edit, because replacing the range moves it.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::capitalizeText(Text phrase) {
  const Outcome<FocusedTextInfo> read = co_await readFocusedText();
  if (!read.ok()) co_return read.failurePtr();
  const FocusedTextInfo& field = read.value();
  const Outcome<TextOccurrence> occurrence = findNearCaret(field, phrase, {.what = "Capitalize text"});
  if (!occurrence.ok()) co_return occurrence.failurePtr();
  const TextOccurrence& found = occurrence.value();
  // The capitals are made from the text in the field and not from the spoken phrase, since the
  // match may differ from it. The same text serves as the expected text of the replacement.
  const Text original = text_units::safeSubstring(field->text, found.start, found.end).value_or(Text{});
  const Text upper = base::unicode::to_upper(original);
  const std::int64_t docStart = field->toDocumentOffset(found.start);
  const std::int64_t docEnd = field->toDocumentOffset(found.end);
  const std::int64_t readCaret = field->caret;
  info("Capitalizing phrase at " + range(docStart, docEnd) + " (local " + range(found.start, found.end) +
       ", windowed=" + flag(field->windowed) + ")");
  // Upper-casing can change the length, for instance where a case mapping turns "ß" into "SS": 6
  // characters become 7 and grown is 1. For text that keeps its length it is 0.
  const auto grown = static_cast<std::int64_t>(upper.size()) - static_cast<std::int64_t>(original.size());
  const Outcome<Unit> replaced = co_await replaceRange(docStart, docEnd, upper, original);
  if (replaced.ok()) {
    // The caret goes back where it stood; a failed move leaves it at the
    // phrase, which is no reason to report the edit as failed.
    const Outcome<Unit> moved = co_await moveCaretTo(readCaret + grown);
    static_cast<void>(moved);
  }
  co_return replaced;
}

// Selects the range and then replaces the selection, so the order of the two steps matters. If
// selecting fails, nothing is replaced, as the text would otherwise land on whatever is selected
// at the time.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::replaceRange(std::int64_t start, std::int64_t end, Text text,
                                                                    std::optional<Text> expected) {
  debug("Replace range: " + range(start, end) + " (" + std::to_string(text.size()) + " chars)");
  const Outcome<Unit> selected = co_await setSelection(start, end, std::move(expected));
  if (!selected.ok()) co_return selected;
  const Outcome<Unit> replaced = co_await replaceSelection(std::move(text));
  if (replaced.ok()) {
    debug("replaceSelection succeeded");
  } else {
    warning("replaceSelection failed: " + toUtf8(replaced.failure().message()));
  }
  co_return replaced;
}

// ---- Format toggles ----

QCoro::Task<std::optional<FormatAttributes>> VoiceCommandActionExecutor::readFormatAttributes() {
  const TextTask<std::optional<FormatAttributes>> task = deps_.automation.getSelectionFormatAttributes();
  // A read that failed was written by the text automation; it and an
  // empty read give no map.
  const Outcome<std::optional<FormatAttributes>> read = co_await task();
  // An empty map is turned into no map at all. Otherwise two empty maps would both lack the
  // attribute, compare as equal and make toggleFormat report a format as unsupported without any
  // evidence.
  if (!read.ok() || !read.value() || read.value()->empty()) co_return std::nullopt;
  co_return read.value();
}

// The key press does not tell whether the field knows the format, so the attribute is read before
// and after it. An attribute that stayed the same is reported as unsupported, although the press
// itself succeeded.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::toggleFormat(VoiceCommandAction action) {
  const FormatToggle toggle = formatToggle(action);
  const auto unsupported = [&toggle] {
    return makeFailure<TextAutomationFailure>(std::string(toggle.label) + " is not supported in this text field");
  };
  const Outcome<FocusedTextInfo> read = co_await readFocusedText();
  if (!read.ok()) co_return read.failurePtr();
  // Without a rich-text field the chord means something else (Ctrl+U opens
  // a browser page's source): nothing is pressed.
  if (!read.value()->textPattern) co_return unsupported();
  const std::optional<FormatAttributes> before = co_await readFormatAttributes();
  const Outcome<Unit> pressed = co_await press(toggle.key, true);
  if (!pressed.ok()) co_return pressed;
  // Gives the application time to apply the format. Read too early, the attribute would still have
  // its old value and a working toggle would be reported as unsupported.
  co_await sleepFor(deps_.scheduler, kFormatSettle);
  const std::optional<FormatAttributes> after = co_await readFormatAttributes();
  const auto was = attributeOf(before, toggle.attribute);
  const auto now = attributeOf(after, toggle.attribute);
  // Both maps have to be there, since without one of them a missing change proves nothing and the
  // press counts as success. A font weight of 400 before and 700 after is a change; 400 both
  // times, or the attribute absent from both maps, is not.
  if (before && after && was == now) {
    info(std::string(toggle.label) + " not supported: attribute \"" + std::string(toggle.attribute) + "\" unchanged (" +
         describe(was) + " \u2192 " + describe(now) + ")");
    co_return unsupported();
  }
  co_return Unit{};
}

// ---- Tracked macro and placeholders ----

QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::acceptAllPlaceholders() {
  info("Accept all placeholders requested");
  QCoro::Task<Outcome<std::int64_t>> accepting = deps_.placeholders.acceptAllRemainingPlaceholders();
  const Outcome<std::int64_t> accepted = co_await std::move(accepting);
  if (!accepted.ok()) {
    warning("Accept all placeholders failed: " + toUtf8(accepted.failure().message()));
    co_return accepted.failurePtr();
  }
  // The count is just logged. Accepting 0 placeholders is a success like any other number.
  info("Accept all placeholders accepted " + std::to_string(accepted.value()) + " placeholders");
  co_return Unit{};
}

// Lets the placeholder service place the macro's edge within a fresh read and moves the caret
// there. No offset means that no macro is being tracked, which leaves the caret alone and counts
// as success.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::macroEdge(bool start) {
  const Outcome<FocusedTextInfo> read = co_await readFocusedText();
  if (!read.ok()) co_return read.failurePtr();
  std::optional<std::int64_t> offset;
  if (start) {
    QCoro::Task<std::optional<std::int64_t>> resolving = deps_.placeholders.resolveMacroStart(read.value());
    offset = co_await std::move(resolving);
  } else {
    QCoro::Task<std::optional<std::int64_t>> resolving = deps_.placeholders.resolveMacroEnd(read.value());
    offset = co_await std::move(resolving);
  }
  const std::string edge = start ? "start" : "end";
  if (!offset) {
    debug("Macro " + edge + ": no active macro");
    co_return Unit{};
  }
  // A start that comes out below zero is raised to the start of the document, so -2 becomes 0. The
  // end is used as it was resolved.
  const std::int64_t target = start ? std::max<std::int64_t>(*offset, 0) : *offset;
  info("Moving caret to macro " + edge + ": " + std::to_string(target));
  co_return co_await moveCaretTo(target);
}

// ---- Scratchpad ----

QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::scratchpadOpen() {
  // The scratchpad reports trouble by throwing, whereas the actions report it as an outcome. The
  // message is kept here so that a failure can be built from it once the handler is left, and no
  // exception gets past this method.
  std::string error;
  try {
    QCoro::Task<> opening = deps_.scratchpad.openByVoice();
    co_await std::move(opening);
    co_return Unit{};
  } catch (...) {
    error = base::failure_message(std::current_exception());
  }
  co_return makeFailure<TextAutomationFailure>("Scratchpad open failed: " + error);
}

// Transfer, clear and close share this path and differ in the command alone. Its name goes into
// the failure message, so the message tells which of them went wrong.
QCoro::Task<Outcome<Unit>> VoiceCommandActionExecutor::scratchpadCommand(ScratchpadCommand command) {
  std::string error;
  try {
    QCoro::Task<> handling = deps_.scratchpad.handle(command);
    co_await std::move(handling);
    co_return Unit{};
  } catch (...) {
    error = base::failure_message(std::current_exception());
  }
  co_return makeFailure<TextAutomationFailure>("Scratchpad " + std::string(memberName(command)) +
                                               " failed: " + error);
}

}  // namespace app
