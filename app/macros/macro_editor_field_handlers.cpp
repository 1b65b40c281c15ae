/*
 * Blocks re-entry into the text change processing, and carries a remembered selection across the
 * wait for the placeholder dialog.
 */
#include "app/macros/macro_editor_field_handlers.h"

#include <algorithm>
#include <utility>

namespace app {

void MacroTextChangeGuard::run(const std::function<void()>& processing) {
  if (handling_) return;
  handling_ = true;
  // The destructor clears the flag even when processing throws; otherwise later runs would all be
  // refused.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{handling_};
  processing();
}

PlaceholderInsertRange placeholderInsertRange(int selectionStart, int selectionEnd, int caret, int textLength) {
  const int length = std::max(0, textLength);
  // With both ends -1, caret 12 and length 8, the result is the empty range [8, 8).
  const int at = caret < 0 ? length : std::min(caret, length);
  const int start = selectionStart < 0 ? at : std::min(selectionStart, length);
  const int end = selectionEnd < 0 ? at : std::min(selectionEnd, length);
  return PlaceholderInsertRange{std::min(start, end), std::max(start, end)};
}

QCoro::Task<> addPlaceholder(MacroEditorFieldPort& field, QString kind) {
  // Read before the palette is hidden and the dialog awaited; caret and length are read
  // afterwards, because the text may change meanwhile.
  const int start = field.rememberedSelectionStart();
  const int end = field.rememberedSelectionEnd();
  std::optional<QString> prefill = field.editedPlaceholder();
  field.hidePalette();
  field.clearPaletteOpen();
  const std::optional<QString> placeholder = co_await field.openPlaceholderDialog(std::move(kind), std::move(prefill));
  if (!placeholder) {
    field.focusField();
    co_return;
  }
  field.insertPlaceholder(*placeholder, placeholderInsertRange(start, end, field.caret(), field.textLength()));
}

}  // namespace app
