#pragma once
// The pad editor model as the scratchpad panel's QML uses it: the panel's
// TextArea attaches itself and reports its changes, focus and key presses;
// the bridge drives it back through its properties (text, select(),
// forceActiveFocus()). The clipboard is the application's, plain text.
// The pad's formatting is drawn over the TextArea's document by the pad's
// text highlighter (bold, italic, underline, strikethrough, and the
// selection kept visible while the editor has no focus): the editor keeps
// the plain text.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/macros/pad_text_rendering.h"
#include "app/overlay/pad/pad_editor_model.h"

namespace app {

class PadEditorBridge : public QObject, public PadEditorSurface {
  Q_OBJECT
  Q_PROPERTY(bool noFieldNoticeShown READ noFieldNoticeShown NOTIFY changed)
  Q_PROPERTY(bool resizeHintShown READ resizeHintShown NOTIFY changed)

 public:
  PadEditorBridge(OverlayStateService& state, std::function<void(const std::string&)> log, QObject* parent = nullptr);
  ~PadEditorBridge() override;

  // The panel's TextArea; null when it goes.
  Q_INVOKABLE void attach(QObject* editor);
  // Not while the formatting is drawn again: that is no edit.
  Q_INVOKABLE void editorChanged();
  // The editor's own focus: how its selection is drawn.
  Q_INVOKABLE void focusChanged(bool focused);
  // Whether the keyboard is in the overlay: in the editor or on one of
  // the pad's or the pill's buttons, which Tab moves it to. The system's
  // keyboard focus is asked for as it comes and given back as it leaves;
  // moving between the editor and those buttons keeps it.
  Q_INVOKABLE void keyboardChanged(bool inside);
  // Qt key code and modifier bits; true when the press is handled.
  Q_INVOKABLE bool keyPressed(int key, int modifiers, bool autoRepeat);
  Q_INVOKABLE bool editingInStep() const { return model_.editingInStep(); }
  Q_INVOKABLE void dismissNotice(const QString& key) {
    model_.dismissNotice(key.toStdString());
    emit changed();
  }
  // The style code drawn at a UTF-16 position of the editor's text (0:
  // plain), read back from the document's layout.
  Q_INVOKABLE int styleAt(int position) const;
  bool noFieldNoticeShown() const { return model_.noFieldNoticeShown(); }
  bool resizeHintShown() const { return model_.resizeHintShown(); }
  PadEditorModel& model() { return model_; }

  QString text() const override;
  int selectionStart() const override;
  int selectionEnd() const override;
  void setValue(const QString& text, int start, int end) override;
  bool hasFocus() const override;
  void takeFocus() override;
  void giveUpFocus() override;
  void repaintFormatting() override;

 signals:
  void changed();

 private:
  void documentChanged();
  void detachDocument();
  // The editor's selection handed to the highlighter.
  void followSelection();

  PadEditorModel model_;
  QPointer<QObject> editor_;
  QPointer<QTextDocument> document_;
  PadTextHighlighter highlighter_;
  // While the highlighter draws the text again: no edit.
  bool repainting_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
