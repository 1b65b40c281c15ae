#include "app/injection/orchestrator/planning_handoff.h"

namespace app {

CaretSignature CaretSignature::of(const FocusedTextInfo& read) {
  return CaretSignature{.focusKey = read->focusKey,
                        .rootWindowHandle = read->rootWindowHandle,
                        .caretPosition = read->caret,
                        .selectionStart = read->selectionStart,
                        .selectionEnd = read->selectionEnd,
                        .isTextWindowed = read->windowed,
                        .textSliceStartOffset = read->textSliceStartOffset,
                        .textWindowClippedStart = read->textWindowClippedStart,
                        .textWindowClippedEnd = read->textWindowClippedEnd,
                        .hasPreciseSelectionOffsets = read->preciseOffsets,
                        .supportsTextPattern = read->textPattern,
                        .supportsValuePattern = read->valuePattern,
                        .supportsWin32Edit = read->win32Edit,
                        .canSetSelection = read->canSetSelection,
                        .canReplaceSelection = read->canReplaceSelection,
                        .isBrowserTextPatternSurface = read->browserTextPattern};
}

}  // namespace app
