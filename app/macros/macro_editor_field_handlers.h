#pragma once
// Two handlers of the macro editor's placeholder-aware field: the text
// change processing, run once per user edit (a rewrite it makes itself does
// not run it again), and the "add placeholder" action.
#include <functional>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

namespace app {

class MacroTextChangeGuard {
 public:
  // Runs `processing` unless it is already running; a failure is passed on
  // after the guard is cleared.
  void run(const std::function<void()>& processing);
  bool handling() const { return handling_; }

 private:
  bool handling_ = false;
};

struct PlaceholderInsertRange {
  int start = 0;
  int end = 0;
  bool operator==(const PlaceholderInsertRange&) const = default;
};

// The range remembered when the palette opened, against the text as it is
// when the dialog returns: -1 means the caret (the end of the text when the
// caret is unset too), and both ends are clamped to the text.
PlaceholderInsertRange placeholderInsertRange(int selectionStart, int selectionEnd, int caret, int textLength);

// What the handler needs of the field.
class MacroEditorFieldPort {
 public:
  virtual ~MacroEditorFieldPort() = default;
  virtual int rememberedSelectionStart() const = 0;
  virtual int rememberedSelectionEnd() const = 0;
  // The placeholder being edited, as the dialog's pre-fill; none for a new one.
  virtual std::optional<QString> editedPlaceholder() const = 0;
  virtual void hidePalette() = 0;
  // Clears the open mark; true when it was set (the field rebuilds then).
  virtual bool clearPaletteOpen() = 0;
  // The placeholder the dialog returns, none when cancelled.
  virtual QCoro::Task<std::optional<QString>> openPlaceholderDialog(QString kind, std::optional<QString> prefill) = 0;
  virtual int caret() const = 0;
  virtual int textLength() const = 0;
  // Inserts with the next blank identifier, the caret after it, the
  // editor's change callback and the focus back in the field.
  virtual void insertPlaceholder(const QString& placeholder, PlaceholderInsertRange range) = 0;
  virtual void focusField() = 0;
};

QCoro::Task<> addPlaceholder(MacroEditorFieldPort& field, QString kind);

}  // namespace app
