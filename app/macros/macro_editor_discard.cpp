/*
 * Settles the cases that need no question first, then awaits one answer and acts on it.
 */
#include "app/macros/macro_editor_discard.h"

namespace app {

// The guard is taken by value and lives in the coroutine; the dialog is a reference and must
// outlive the wait.
QCoro::Task<> confirmDiscard(MacroEditorGuard editor, ConfirmDialog& dialog) {
  if (editor.busy()) co_return;
  if (!editor.hasUnsavedChanges()) {
    editor.close();
    co_return;
  }
  // Named first: g++ 12 cannot pass string literals into a co_await.
  std::string title = "Discard changes?";
  std::string text = "Your edits to this macro are not saved.";
  std::vector<std::string> actions{"Keep editing", "Discard"};
  const std::optional<std::string> answer =
      co_await dialog.ask(std::move(title), std::move(text), std::move(actions));
  // A dismissed dialog gives no value, which compares unequal to the label.
  if (answer == "Discard" && editor.shown()) editor.close();
}

}  // namespace app
