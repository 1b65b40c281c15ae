#include "app/overlay/pad/pad_editor_bridge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMetaObject>
#include <QVariant>

#include <utility>

namespace app {

PadEditorBridge::PadEditorBridge(OverlayStateService& state, std::function<void(const std::string&)> log,
                                 QObject* parent)
    : QObject(parent),
      model_({.state = state,
              .scheduler = state.scheduler(),
              .writeClipboard = [](const QString& text) { QGuiApplication::clipboard()->setText(text); },
              .readClipboard = [] { return QGuiApplication::clipboard()->text(); },
              .log = std::move(log)}) {
  // The state service keeps its listeners for its whole life.
  state.listen([this, alive = alive_] {
    if (!*alive) return;
    model_.stateChanged();
    emit changed();
  });
}

PadEditorBridge::~PadEditorBridge() { *alive_ = false; }

void PadEditorBridge::attach(QObject* editor) {
  editor_ = editor;
  model_.attach(editor != nullptr ? this : nullptr);
  emit changed();
}

bool PadEditorBridge::keyPressed(int key, int modifiers, bool autoRepeat) {
  return model_.keyPressed(key, Qt::KeyboardModifiers(modifiers), autoRepeat);
}

QString PadEditorBridge::text() const { return editor_ ? editor_->property("text").toString() : QString(); }

int PadEditorBridge::selectionStart() const { return editor_ ? editor_->property("selectionStart").toInt() : -1; }

int PadEditorBridge::selectionEnd() const { return editor_ ? editor_->property("selectionEnd").toInt() : -1; }

void PadEditorBridge::setValue(const QString& text, int start, int end) {
  if (!editor_) return;
  if (editor_->property("text").toString() != text) editor_->setProperty("text", text);
  QMetaObject::invokeMethod(editor_, "select", Q_ARG(int, start), Q_ARG(int, end));
}

bool PadEditorBridge::hasFocus() const { return editor_ && editor_->property("activeFocus").toBool(); }

void PadEditorBridge::takeFocus() {
  if (editor_) QMetaObject::invokeMethod(editor_, "forceActiveFocus");
}

void PadEditorBridge::giveUpFocus() {
  if (editor_) editor_->setProperty("focus", false);
}

}  // namespace app
