#pragma once
// The in-app text target: reads and selections on the module's own focused
// text field, in the offsets the rest of the module uses: code points,
// while the field counts UTF-16 units. Offsets convert at this edge and
// never land between the halves of a surrogate pair, so no edit writes
// half a character. Each call reads the focused field afresh through the
// in-app editor and edits it as typing would (its length limit, validator
// and change handlers run). Key presses become the edits the keys would
// make (Windows virtual-key codes); copy, cut and paste go through the
// clipboard. GUI thread only.
#include <cstdint>
#include <memory>
#include <optional>

#include "app/injection/automation/text_datasource.h"
#include "app/injection/automation/text_read_records.h"
#include "app/injection/in_app_text_editor.h"
#include "app/injection/keys/text_clipboard.h"

namespace app {

class InAppTextDatasource {
 public:
  // Without a clipboard, copy, cut and paste answer false.
  explicit InAppTextDatasource(std::shared_ptr<InAppTextEditor> editor, std::shared_ptr<TextClipboard> clipboard = {})
      : editor_(std::move(editor)), clipboard_(std::move(clipboard)) {}

  bool hasFocusedField() const;

  // Inserts at the selection, replacing it; false without a field or when
  // the field did not take the text whole.
  bool replaceSelection(const Text& text);
  bool collapseSelectionToEnd();
  // The caret at the position, clamped to the text.
  bool moveCaretTo(std::int64_t position);
  // Selects [start, end) (clamped); false without a field or when
  // `expectedText` is given and differs from the text there.
  bool setSelection(std::int64_t start, std::int64_t end, const std::optional<Text>& expectedText);
  // The text at the target offsets when it is there, else its occurrence
  // nearest the target start (or the start). A plain search: the text is
  // never a pattern.
  SelectionByTextResult setSelectionByText(const SelectionByTextQuery& query);

  std::optional<FocusedSelectionInfo> getFocusedSelectionInfo() const;
  // The whole text, or with both sizes above 0 a window round the caret
  // (marked windowed, with its slice start).
  std::optional<FocusedTextInfo> getFocusedTextInfo(std::optional<std::int64_t> windowBeforeChars,
                                                    std::optional<std::int64_t> windowAfterChars) const;
  std::optional<FocusedTextRead> readFocusedSnapshot(const FocusedTextReadRequest& request) const;

  // True when the key's edit was made (a text edit: the field's text came
  // out as edited). Alt, and keys neither table lists, answer false; so do
  // Ctrl keys without a focused field. Ctrl+V waits for the paste.
  QCoro::Task<bool> simulateKeyPress(int vkCode, bool alt, bool ctrl, bool shift);
  // `count` presses without alt, stopping at the first that answers false;
  // a count of 0 or less answers true. Backspace and Delete batches are one
  // edit of the field.
  QCoro::Task<bool> simulateKeyPressBatch(int vkCode, int count, bool ctrl, bool shift);

 private:
  bool plainKey(int vkCode, bool shift);
  QCoro::Task<bool> ctrlKey(int vkCode, bool shift);
  // The selection's text, copied; true for an empty selection, which
  // leaves the clipboard alone.
  QCoro::Task<bool> copySelection();
  QCoro::Task<bool> paste();

  std::shared_ptr<InAppTextEditor> editor_;
  std::shared_ptr<TextClipboard> clipboard_;
};

}  // namespace app
