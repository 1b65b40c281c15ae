/*
 * Works on the focused in-app field by turning code-point offsets into UTF-16 indices and back.
 * Reads take one snapshot of the field through stateOf and cut their answer from it. Edits hand
 * editor_ a function from the current TextValue to the next one, so indices are worked out against
 * the value being edited. Key presses split into plainKey and ctrlKey; copy, cut and paste wait
 * for the clipboard there. Since the focused field is asked for again on each call, no pointer to
 * it is kept between calls.
 */
#include "app/injection/datasources/in_app_text_datasource.h"

#include <algorithm>
#include <limits>
#include <string>

#include <QHash>
#include <QQuickItem>

#include "app/injection/text_value_edits.h"
#include "app/store/records/in_app_surface_key.h"

namespace app {

namespace {

// Needs `at` inside the text; the size test keeps the look at the next unit in bounds. A high
// surrogate without its low half is no pair and counts as one code point of one unit.
bool startsPair(const QString& text, qsizetype at) {
  return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
}

// The UTF-16 index of a code-point offset, clamped to the text; never
// between the halves of a pair.
int unitsAt(const QString& text, std::int64_t codePoints) {
  qsizetype at = 0;
  // For "a", a surrogate pair and "b" (4 units, 3 code points), offset 2 steps 1 and then 2 units
  // and gives index 3. A negative offset never enters the loop and gives 0; one past the end stops
  // at the text's size.
  for (std::int64_t n = 0; at < text.size() && n < codePoints; ++n) at += startsPair(text, at) ? 2 : 1;
  return static_cast<int>(at);
}

// The code-point offset of a UTF-16 index; an index inside a pair counts
// the whole pair.
std::int64_t codePointsAt(const QString& text, int units) {
  std::int64_t n = 0;
  // In that same four-unit text, index 2 lies inside the pair: the walk goes from 0 to 1 to 3 and
  // answers 2, the offset after the pair.
  for (qsizetype at = 0; at < text.size() && at < units; ++n) at += startsPair(text, at) ? 2 : 1;
  return n;
}

// Gives one element per code point, so positions in the result are the offsets used outside. The
// UTF-16 size is an upper bound for the reserve. A lone surrogate becomes one replacement
// character, which keeps the count in step with startsPair.
Text textOf(const QString& text) {
  Text out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (const char32_t c : text.toUcs4()) out.push_back(c);
  return out;
}

QString qstringOf(const Text& text) { return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())); }

std::int64_t clampTo(std::int64_t offset, std::int64_t length) { return std::clamp<std::int64_t>(offset, 0, length); }

// The field item holds its editing state for its whole life, so its
// identity names that state: another field, or the same field built anew,
// has another key.
Text focusKeyOf(const QQuickItem& field) {
  // Built from the item's address alone: typing or moving the caret leaves the key as it is, so
  // equal keys compare as the same field.
  Text key(kInAppSurfaceKeyPrefix);
  key += toText(std::to_string(qHash(static_cast<const void*>(&field))));
  return key;
}

// The field's value in code points.
struct FieldState {
  Text text;
  std::int64_t selectionStart = 0;
  std::int64_t selectionEnd = 0;
  // Taken from the selection's extent, not from its end, so it need not equal selectionEnd.
  std::int64_t caret = 0;
  Text focusKey;
};

// Reads the field value once and derives everything from it, so the text and the offsets belong to
// the same moment. The offsets are code points into `text` and can index it directly.
FieldState stateOf(const QQuickItem& field) {
  const TextValue value = readFieldValue(field);
  const TextSelection selection = TextValueEdits::normalizeSelection(value);
  return FieldState{textOf(value.text), codePointsAt(value.text, selection.start()),
                    codePointsAt(value.text, selection.end()), codePointsAt(value.text, selection.extent),
                    focusKeyOf(field)};
}

std::int64_t lengthOf(const Text& text) { return static_cast<std::int64_t>(text.size()); }

SelectionByTextResult notSelected(const char32_t* detail) {
  return SelectionByTextResult({.selected = false, .detail = Text(detail)});
}

}  // namespace

bool InAppTextDatasource::hasFocusedField() const { return editor_->focusedField() != nullptr; }

bool InAppTextDatasource::replaceSelection(const Text& text) { return editor_->insertIntoInAppField(qstringOf(text)); }

bool InAppTextDatasource::collapseSelectionToEnd() {
  return editor_->editInAppField([](const TextValue& value) {
    return TextValueEdits::collapseAt(value, TextValueEdits::normalizeSelection(value).end());
  });
}

bool InAppTextDatasource::moveCaretTo(std::int64_t position) {
  // The position is converted inside the edit, because the UTF-16 index depends on the text that
  // the edit is given.
  return editor_->editInAppField(
      [position](const TextValue& value) { return TextValueEdits::collapseAt(value, unitsAt(value.text, position)); });
}

bool InAppTextDatasource::setSelection(std::int64_t start, std::int64_t end, const std::optional<Text>& expectedText) {
  const QQuickItem* field = editor_->focusedField();
  if (field == nullptr) return false;
  const FieldState state = stateOf(*field);
  // Either end may come first: the selection runs from the smaller offset.
  const std::int64_t a = clampTo(start, lengthOf(state.text));
  // Both ends are clamped before they are ordered. In a text of 7 code points, start 9 and end 4
  // become 7 and 4, and the selection runs from 4 to 7.
  const std::int64_t b = clampTo(end, lengthOf(state.text));
  const std::int64_t from = std::min(a, b);
  const std::int64_t to = std::max(a, b);
  // The comparison uses the clamped range, so an expected text that would reach past the end of
  // the field does not match. An expected text that is given but empty matches only an empty
  // range.
  if (expectedText &&
      state.text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)) != *expectedText) {
    return false;
  }
  return editor_->editInAppField([from, to](const TextValue& value) {
    TextValue next = value;
    next.selection = TextSelection{unitsAt(value.text, from), unitsAt(value.text, to)};
    // Clears the composing range, so the new selection does not carry along one that belonged to
    // the old caret place.
    next.composing = TextRange{};
    return next;
  });
}

// Tries the exact target offsets first and searches the whole text only when they do not hold the
// wanted text. Refusals come back as results with a detail, not as exceptions.
SelectionByTextResult InAppTextDatasource::setSelectionByText(const SelectionByTextQuery& query) {
  const QQuickItem* field = editor_->focusedField();
  if (field == nullptr) return notSelected(U"no_editable");
  const FieldState state = stateOf(*field);
  const Text& needle = query.text;
  // An empty text would be found at every offset, so it is refused before the search.
  if (needle.empty()) return notSelected(U"not_found");
  const std::int64_t length = lengthOf(state.text);
  // No expected text is passed on: both callers have just matched the needle at that offset.
  const auto select = [&](std::int64_t at) { return setSelection(at, at + lengthOf(needle), std::nullopt); };

  // The range tests stand before the comparison, so that compare gets a start inside the text. The
  // span must also be as long as the needle: offsets 3 to 8 are accepted only for a text of 5 code
  // points.
  if (query.targetStart && query.targetEnd && *query.targetStart >= 0 && *query.targetStart <= length &&
      *query.targetEnd - *query.targetStart == lengthOf(needle) && *query.targetEnd <= length &&
      state.text.compare(static_cast<std::size_t>(*query.targetStart), needle.size(), needle) == 0) {
    if (!select(*query.targetStart)) return notSelected(U"not_found");
    return SelectionByTextResult({.selected = true,
                                  .strategy = SelectionByTextStrategy::genericFindText,
                                  .exactTextVerified = true,
                                  .detail = Text(U"target_offsets")});
  }

  // The search measures from the target start if there is one, else from the query's start,
  // clamped so that a far-off offset still names a place in the text.
  const std::int64_t anchor = clampTo(query.targetStart.value_or(query.start), length);
  std::optional<std::int64_t> nearest;
  std::int64_t nearestDistance = std::numeric_limits<std::int64_t>::max();
  // Moves on by one code point, not by the needle's length, so overlapping occurrences count too:
  // "aa" in "aaa" is found at 0 and at 1.
  for (std::size_t at = state.text.find(needle); at != Text::npos; at = state.text.find(needle, at + 1)) {
    const auto offset = static_cast<std::int64_t>(at);
    const std::int64_t distance = offset >= anchor ? offset - anchor : anchor - offset;
    // Strictly smaller, so on a tie the earlier occurrence stays: with matches at 2 and 8 and the
    // anchor at 5, both are 3 away and 2 is chosen.
    if (distance < nearestDistance) {
      nearest = offset;
      nearestDistance = distance;
    }
  }
  if (!nearest || !select(*nearest)) return notSelected(U"not_found");
  return SelectionByTextResult(
      {.selected = true, .strategy = SelectionByTextStrategy::genericFindText, .exactTextVerified = true});
}

std::optional<FocusedSelectionInfo> InAppTextDatasource::getFocusedSelectionInfo() const {
  const QQuickItem* field = editor_->focusedField();
  if (field == nullptr) return std::nullopt;
  const FieldState state = stateOf(*field);
  // With only a caret the selected text is empty; nullopt is kept for having no focused field.
  return FocusedSelectionInfo({.selectedText = state.text.substr(static_cast<std::size_t>(state.selectionStart),
                                                                 static_cast<std::size_t>(state.selectionEnd -
                                                                                          state.selectionStart)),
                               .focusKey = state.focusKey,
                               .textPattern = true,
                               .canSetSelection = true,
                               .canReplaceSelection = true,
                               .isTextField = true});
}

std::optional<FocusedTextInfo> InAppTextDatasource::getFocusedTextInfo(std::optional<std::int64_t> windowBeforeChars,
                                                                    std::optional<std::int64_t> windowAfterChars) const {
  const QQuickItem* field = editor_->focusedField();
  if (field == nullptr) return std::nullopt;
  // Not const, because the whole-text branch below moves the text out. The selected text and the
  // length have to be taken before that.
  FieldState state = stateOf(*field);
  FocusedTextInfoFields info{};
  info.caret = state.caret;
  info.selectionStart = state.selectionStart;
  info.selectionEnd = state.selectionEnd;
  info.focusKey = state.focusKey;
  info.textPattern = true;
  info.canSetSelection = true;
  info.canReplaceSelection = true;
  info.isTextField = true;
  // A bare caret leaves nativeSelectedText unset.
  if (state.selectionEnd > state.selectionStart) {
    info.nativeSelectedText = state.text.substr(static_cast<std::size_t>(state.selectionStart),
                                                static_cast<std::size_t>(state.selectionEnd - state.selectionStart));
  }
  const std::int64_t length = lengthOf(state.text);
  if (windowBeforeChars.value_or(0) > 0 && windowAfterChars.value_or(0) > 0) {
    // The window runs around the selection and keeps document offsets for
    // the caret and the selection, so it says where its text starts; a
    // clipped flag says the window reaches that end of the text, as the
    // desktop program's reads say it.
    const std::int64_t from = std::clamp<std::int64_t>(state.selectionStart - *windowBeforeChars, 0, length);
    // With 100 code points, selection 40 to 50 and sizes 20 and 30, the slice is 20 to 80 and
    // neither flag is set. With 60 before, the start would be -20, becomes 0, and sets the start
    // flag.
    const std::int64_t to = std::clamp<std::int64_t>(state.selectionEnd + *windowAfterChars, from, length);
    info.text = state.text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    info.windowed = true;
    info.textSliceStartOffset = from;
    info.textWindowClippedStart = from == 0;
    info.textWindowClippedEnd = to == length;
  } else {
    info.text = std::move(state.text);
  }
  return FocusedTextInfo(std::move(info));
}

std::optional<FocusedTextRead> InAppTextDatasource::readFocusedSnapshot(const FocusedTextReadRequest& request) const {
  switch (request->kind) {
    case FocusedTextReadKind::selectionOnly:
      // Carries only the capability; the selected text itself is not part of this answer.
      if (!hasFocusedField()) return std::nullopt;
      return FocusedTextRead({.capability = FocusedTextCapabilityMode::textPattern});
    case FocusedTextReadKind::caretWindow: {
      auto info = getFocusedTextInfo(request->windowBeforeChars, request->windowAfterChars);
      if (!info) return std::nullopt;
      return FocusedTextRead({.info = std::move(info),
                              .capability = FocusedTextCapabilityMode::textPattern,
                              .windowBeforeUsed = request->windowBeforeChars,
                              .windowAfterUsed = request->windowAfterChars});
    }
    case FocusedTextReadKind::targetWindow: {
      // Asks for no window: the whole text comes back, so it covers the target wherever that lies
      // and needs no widening.
      auto info = getFocusedTextInfo(std::nullopt, std::nullopt);
      if (!info) return std::nullopt;
      return FocusedTextRead({.info = std::move(info), .capability = FocusedTextCapabilityMode::textPattern});
    }
  }
  return std::nullopt;
}

QCoro::Task<bool> InAppTextDatasource::simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift) {
  if (alt) co_return false;
  if (ctrl) co_return co_await ctrlKey(vkCode, shift);
  co_return plainKey(vkCode, shift);
}

QCoro::Task<bool> InAppTextDatasource::simulateKeyPressBatch(int vkCode, int count, bool ctrl, bool shift) {
  // Ctrl batches stay out of this path, since ctrlKey has no entry for either key. A count of 0 or
  // less also passes by and makes no edit.
  if (count > 0 && !ctrl && (vkCode == 8 || vkCode == 46)) {
    // Repeated deletions as one edit of the field: the same text as `count`
    // presses, read and written once.
    const bool backward = vkCode == 8;
    co_return editor_->editInAppField([count, backward](const TextValue& value) {
      TextValue next = value;
      for (int i = 0; i < count; ++i) {
        next = backward ? TextValueEdits::deleteBackward(next) : TextValueEdits::deleteForward(next);
      }
      return next;
    });
  }
  for (int i = 0; i < count; ++i) {
    // Each press is awaited before the next, so a repeated Ctrl+V has finished one paste when the
    // next begins.
    if (!co_await simulateKeyPress(vkCode, false, ctrl, shift)) co_return false;
  }
  co_return true;
}

// Keys without Ctrl: Backspace 8, Tab 9, Enter 13, End 35, Home 36, Left 37, Right 39 and Delete
// 46. Character keys are not here; text arrives through replaceSelection.
bool InAppTextDatasource::plainKey(int vkCode, bool shift) {
  switch (vkCode) {
    case 8:
      return editor_->deleteBackward();
    case 9:
      return editor_->moveFocus(!shift);
    case 13:
      return editor_->insertNewline();
    case 35:
    case 36:
      return editor_->moveToLineEdge(shift, vkCode == 35);
    case 37:
    case 39:
      return editor_->moveCaretBy(vkCode == 39 ? 1 : -1, shift);
    case 46:
      return editor_->deleteForward();
    default:
      return false;
  }
}

QCoro::Task<bool> InAppTextDatasource::ctrlKey(int vkCode, bool shift) {
  if (!hasFocusedField()) co_return false;
  switch (vkCode) {
    case 35:
    case 36:
      co_return editor_->moveToDocumentEdge(shift, vkCode == 35);
    case 37:
    case 39:
      co_return editor_->moveByWord(shift, vkCode == 39);
    case 65:
      co_return editor_->editInAppField([](const TextValue& value) {
        TextValue next = value;
        // The field's own selection counts UTF-16 units, so the size is used as it is, without
        // unitsAt.
        next.selection = TextSelection{0, static_cast<int>(value.text.size())};
        next.composing = TextRange{};
        return next;
      });
    case 67:
      co_return co_await copySelection();
    case 86:
      co_return co_await paste();
    case 88: {
      // The text is removed only after the clipboard has taken it; a failed write leaves the field
      // untouched.
      if (!co_await copySelection()) co_return false;
      co_return editor_->insertIntoInAppField(QString());
    }
    case 90:
      co_return editor_->undoOrRedo(shift);
    default:
      co_return false;
  }
}

QCoro::Task<bool> InAppTextDatasource::copySelection() {
  const QQuickItem* field = editor_->focusedField();
  if (field == nullptr || clipboard_ == nullptr) co_return false;
  // The value is copied out before the wait below, and the field pointer is not used after it, as
  // focus may change or the item may go meanwhile.
  const TextValue value = readFieldValue(*field);
  const TextSelection selection = TextValueEdits::normalizeSelection(value);
  if (selection.collapsed()) co_return true;
  Text selected = textOf(value.text.mid(selection.start(), selection.end() - selection.start()));
  const Outcome<Unit> written = co_await clipboard_->writeText(std::move(selected));
  co_return written.ok();
}

QCoro::Task<bool> InAppTextDatasource::paste() {
  if (clipboard_ == nullptr) co_return false;
  const Outcome<std::optional<Text>> read = co_await clipboard_->readText();
  if (!read.ok()) co_return false;
  // An empty clipboard counts as done and returns before the edit; inserting an empty text would
  // delete the selection.
  if (!read.value() || read.value()->empty()) co_return true;
  // Looks up the focused field only now, so the text goes to the field that has focus when the
  // clipboard answers.
  co_return replaceSelection(*read.value());
}

}  // namespace app
