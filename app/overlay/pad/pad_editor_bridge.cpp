#include "app/overlay/pad/pad_editor_bridge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QFont>
#include <QMetaObject>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>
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

PadEditorBridge::~PadEditorBridge() {
  *alive_ = false;
  detachDocument();
}

void PadEditorBridge::detachDocument() {
  // Disconnected first: taking the highlighter off redraws the document.
  if (document_) disconnect(document_, nullptr, this, nullptr);
  repainting_ = true;
  highlighter_.attach(nullptr);
  repainting_ = false;
  document_.clear();
}

void PadEditorBridge::attach(QObject* editor) {
  detachDocument();
  editor_ = editor;
  if (editor_) {
    if (auto* document = editor_->property("textDocument").value<QQuickTextDocument*>();
        document != nullptr && document->textDocument() != nullptr) {
      document_ = document->textDocument();
      // Connected before the highlighter is, so that the styles follow each
      // change of the text before the highlighter draws it again.
      connect(document_, &QTextDocument::contentsChanged, this, [this] { documentChanged(); });
      repainting_ = true;
      highlighter_.attach(document_);
      repainting_ = false;
      followSelection();
    }
  }
  model_.attach(editor != nullptr ? this : nullptr);
  emit changed();
}

void PadEditorBridge::editorChanged() {
  if (repainting_) return;
  followSelection();
  model_.editorChanged();
}

void PadEditorBridge::focusChanged(bool focused) {
  repainting_ = true;
  highlighter_.setFocused(focused);
  repainting_ = false;
}

void PadEditorBridge::keyboardChanged(bool inside) { model_.focusChanged(inside); }

void PadEditorBridge::followSelection() {
  if (!editor_) return;
  repainting_ = true;
  highlighter_.setSelectionStart(editor_->property("selectionStart").toInt());
  highlighter_.setSelectionEnd(editor_->property("selectionEnd").toInt());
  repainting_ = false;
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

namespace app {

void PadEditorBridge::documentChanged() {
  if (!document_) return;
  QVariantList codes;
  // A plain pad (the usual one) is not read out on every key.
  if (model_.formatted()) {
    const QString text = document_->toPlainText();
    const std::vector<std::int32_t> units = model_.formattingOver(text);
    // One code per character, the one of its first UTF-16 unit.
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (i > 0 && text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate()) continue;
      codes.push_back(static_cast<std::size_t>(i) < units.size() ? units[static_cast<std::size_t>(i)] : 0);
    }
  }
  repainting_ = true;
  highlighter_.setHasStyleCodes(model_.formatted());
  if (codes != highlighter_.styleCodes()) highlighter_.setStyleCodes(codes);
  repainting_ = false;
}

void PadEditorBridge::repaintFormatting() { documentChanged(); }

int PadEditorBridge::styleAt(int position) const {
  if (!document_) return 0;
  const QTextBlock block = document_->findBlock(position);
  if (!block.isValid() || block.layout() == nullptr) return 0;
  const int inBlock = position - block.position();
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    if (inBlock < range.start || inBlock >= range.start + range.length) continue;
    const QTextCharFormat& format = range.format;
    return (format.fontWeight() >= QFont::Bold ? rich_style::kBold : 0) |
           (format.fontItalic() ? rich_style::kItalic : 0) | (format.fontUnderline() ? rich_style::kUnderline : 0) |
           (format.fontStrikeOut() ? rich_style::kStrikethrough : 0);
  }
  return 0;
}

}  // namespace app
