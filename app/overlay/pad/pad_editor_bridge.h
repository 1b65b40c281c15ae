#pragma once
// The pad editor model as the scratchpad panel's QML uses it: the panel's
// TextArea attaches itself and reports its changes, focus and key presses;
// the bridge drives it back through its properties (text, select(),
// forceActiveFocus()). The clipboard is the application's, plain text.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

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
  Q_INVOKABLE void editorChanged() { model_.editorChanged(); }
  Q_INVOKABLE void focusChanged(bool focused) { model_.focusChanged(focused); }
  // Qt key code and modifier bits; true when the press is handled.
  Q_INVOKABLE bool keyPressed(int key, int modifiers, bool autoRepeat);
  Q_INVOKABLE bool editingInStep() const { return model_.editingInStep(); }
  Q_INVOKABLE void dismissNotice(const QString& key) {
    model_.dismissNotice(key.toStdString());
    emit changed();
  }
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

 signals:
  void changed();

 private:
  PadEditorModel model_;
  QPointer<QObject> editor_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
