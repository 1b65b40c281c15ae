#include "app/injection/transcript/text_context.h"

#include "app/dictation/focused_text_offsets.h"
#include "app/injection/transcript/ecma_text.h"
#include "base/regex.h"

namespace app {

bool hasSelection(const FocusedTextInfo& read) { return read->selectionStart != read->selectionEnd; }

Text textBeforeCaret(const FocusedTextInfo& read) {
  const std::int64_t caret = hasSelection(read) ? read->selectionStart : read->caret;
  return read->text.substr(0, static_cast<std::size_t>(toLocalOffset(read, caret)));
}

Text textAfterCaret(const FocusedTextInfo& read) {
  const std::int64_t from = hasSelection(read) ? read->selectionEnd : read->caret;
  return read->text.substr(static_cast<std::size_t>(toLocalOffset(read, from)));
}

TextContext textContextFromFocusedText(const FocusedTextInfo& read) {
  static const base::Regex separatorStart(patternOf({U"^[", kEcmaSpaceChars, U",.;:!?]"}));
  const bool selected = hasSelection(read);
  const Text selection = selectedText(read);
  return TextContext({.textBeforeCursor = textBeforeCaret(read),
                      .textAfterCursor = textAfterCaret(read),
                      .caretPosition = selected ? read->selectionStart : read->caret,
                      .hasSelection = selected,
                      .selectionStartsWithSeparator = !selection.empty() && separatorStart.match_at(selection),
                      .readSucceeded = read->isTextField});
}

}  // namespace app
