#include "runner/text_automation/clipboard_qt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QVariant>

namespace runner::text_automation {
namespace {

// The paste's text. The clipboard hands it out through retrieveData when a
// program asks for it (the X selection's conversion), so the first call
// tells that the target has fetched the paste.
class PublishedText final : public QMimeData {
 public:
  explicit PublishedText(ServedFlag served) : served_(std::move(served)) {}

 protected:
  QVariant retrieveData(const QString& mime_type, QMetaType type) const override {
    if (served_) served_->store(true);
    return QMimeData::retrieveData(mime_type, type);
  }

 private:
  ServedFlag served_;
};

}  // namespace

QtClipboardStore::QtClipboardStore()
    : clipboard_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::clipboard()
                                                                                         : nullptr) {}

ClipboardContent QtClipboardStore::read() const {
  ClipboardContent content;
  if (clipboard_ == nullptr) return content;
  const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
  content.read = true;
  if (data == nullptr) return content;
  for (const QString& format : data->formats()) content.formats.emplace_back(format, data->data(format));
  return content;
}

bool QtClipboardStore::publishText(const QString& text, ServedFlag served) {
  if (clipboard_ == nullptr) return false;
  auto* data = new PublishedText(std::move(served));
  data->setText(text);
  clipboard_->setMimeData(data, QClipboard::Clipboard);  // the clipboard owns it now
  published_ = data;
  if (!holdsPublished()) {
    published_ = nullptr;
    return false;
  }
  return true;
}

bool QtClipboardStore::holdsPublished() const {
  return clipboard_ != nullptr && published_ != nullptr && clipboard_->mimeData(QClipboard::Clipboard) == published_;
}

bool QtClipboardStore::restore(const ClipboardContent& content) {
  if (!holdsPublished()) return false;
  published_ = nullptr;
  if (content.empty()) {
    clipboard_->clear(QClipboard::Clipboard);
    return true;
  }
  auto* data = new QMimeData;
  for (const auto& [format, bytes] : content.formats) data->setData(format, bytes);
  clipboard_->setMimeData(data, QClipboard::Clipboard);
  return true;
}

}  // namespace runner::text_automation
