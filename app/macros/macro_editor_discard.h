#pragma once
// The guard of unsaved macro edits, run by the editor's close button, its
// "Cancel" button and the system back action: nothing while a save runs,
// a close at once without changes, else the question "Discard changes?";
// only "Discard", answered while the editor is still shown, closes it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace app {

// The app's question dialog: the chosen action's label, none when the
// dialog was dismissed.
class ConfirmDialog {
 public:
  virtual ~ConfirmDialog() = default;
  virtual QCoro::Task<std::optional<std::string>> ask(std::string title, std::string text,
                                                      std::vector<std::string> actions) = 0;
};

struct MacroEditorGuard {
  std::function<bool()> busy;
  std::function<bool()> hasUnsavedChanges;
  // The editor is still on screen.
  std::function<bool()> shown;
  std::function<void()> close;
};

QCoro::Task<> confirmDiscard(MacroEditorGuard editor, ConfirmDialog& dialog);

}  // namespace app
