#include "app/injection/transcript/text_context.h"

#include "app/injection/transcript/ecma_text.h"
#include "base/regex.h"

namespace app {

TextContext textContextFromFocusedText(const FocusedTextInfo& read) {
  static const base::Regex separatorStart(patternOf({U"^[", kEcmaSpaceChars, U",.;:!?]"}));
  const bool selected = read->hasSelection();
  const Text selection = read->selectedText();
  return TextContext({.textBeforeCursor = read->textBeforeCaret(),
                      .textAfterCursor = read->textAfterCaret(),
                      .caretPosition = selected ? read->selectionStart : read->caret,
                      .hasSelection = selected,
                      .selectionStartsWithSeparator = !selection.empty() && separatorStart.match_at(selection),
                      .readSucceeded = read->isTextField});
}

}  // namespace app
