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

class PadEditorBridge::Painter final : public QSyntaxHighlighter {
 public:
  Painter(QTextDocument* document, const std::vector<std::int32_t>& styles)
      : QSyntaxHighlighter(document), styles_(styles) {}

 protected:
  void highlightBlock(const QString& text) override {
    const int from = currentBlock().position();
    int at = 0;
    while (at < text.size()) {
      const auto index = static_cast<std::size_t>(from + at);
      const std::int32_t style = index < styles_.size() ? styles_[index] : 0;
      int length = 1;
      while (at + length < text.size()) {
        const auto next = static_cast<std::size_t>(from + at + length);
        if ((next < styles_.size() ? styles_[next] : 0) != style) break;
        ++length;
      }
      if (style != 0) {
        QTextCharFormat format;
        if ((style & rich_style::kBold) != 0) format.setFontWeight(QFont::Bold);
        if ((style & rich_style::kItalic) != 0) format.setFontItalic(true);
        if ((style & rich_style::kUnderline) != 0) format.setFontUnderline(true);
        if ((style & rich_style::kStrikethrough) != 0) format.setFontStrikeOut(true);
        setFormat(at, length, format);
      }
      at += length;
    }
  }

 private:
  const std::vector<std::int32_t>& styles_;
};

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
  // The painter reads this bridge's styles and lives with the document.
  detachPainter();
}

void PadEditorBridge::detachPainter() {
  // Disconnected first: taking the painter off redraws the document.
  if (painter_ && painter_->document() != nullptr) disconnect(painter_->document(), nullptr, this, nullptr);
  if (painter_) delete painter_.data();
  styles_.clear();
}

void PadEditorBridge::attach(QObject* editor) {
  detachPainter();
  editor_ = editor;
  if (editor_) {
    if (auto* document = editor_->property("textDocument").value<QQuickTextDocument*>();
        document != nullptr && document->textDocument() != nullptr) {
      // Connected before the painter is made, so the styles follow each
      // change of the text before the painter draws the changed blocks.
      connect(document->textDocument(), &QTextDocument::contentsChange, this, [this] { documentChanged(); });
      painter_ = new Painter(document->textDocument(), styles_);
    }
  }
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

namespace app {

void PadEditorBridge::documentChanged() {
  if (!painter_ || painter_->document() == nullptr) return;
  // A plain pad (the usual one) is not read out on every key.
  if (!model_.formatted()) {
    styles_.clear();
    return;
  }
  styles_ = model_.formattingOver(painter_->document()->toPlainText());
}

void PadEditorBridge::repaintFormatting() {
  if (!painter_) return;
  documentChanged();
  repainting_ = true;
  painter_->rehighlight();
  repainting_ = false;
}

int PadEditorBridge::styleAt(int position) const {
  if (!painter_ || painter_->document() == nullptr) return 0;
  const QTextBlock block = painter_->document()->findBlock(position);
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
