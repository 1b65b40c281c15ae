#include "runner/text_automation/clipboard_qt.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QVariant>

#include <utility>

#include "runner/log/native_log.h"
#include "runner/text_automation/gui_call.h"

namespace runner::text_automation {
namespace {

// The paste's text. The clipboard hands it out through retrieveData when a
// program asks for it (on X, the selection's conversion), so the first call
// tells that the target has fetched the paste.
class PublishedText final : public QMimeData {
 public:
  explicit PublishedText(FetchedFlag fetched) : fetched_(std::move(fetched)) {}

 protected:
  QVariant retrieveData(const QString& mime_type, QMetaType type) const override {
    if (fetched_) fetched_->store(true);
    return QMimeData::retrieveData(mime_type, type);
  }

 private:
  FetchedFlag fetched_;
};

// A call to the GUI thread: reading another program's clipboard waits for
// it, so the bound is generous.
constexpr std::chrono::milliseconds kGuiCallBound{1000};

// The QClipboard form for the automation thread: each call runs on the GUI
// thread and is waited for within the bound. The store and the results are
// shared with the task, which may still run after a wait gave up.
class QtClipboardBridge final : public ClipboardBridge {
 public:
  QtClipboardBridge(NativeLog& log, GuiThread& gui) : log_(log), gui_(gui), state_(std::make_shared<State>()) {}

  std::optional<ClipboardSnapshot> snapshot() override {
    return onGui<std::optional<ClipboardSnapshot>>("snapshot", [](State& s) { return s.store.read(); })
        .value_or(std::nullopt);
  }
  bool restore(const ClipboardSnapshot& snapshot) override {
    return onGui<bool>("restore", [snapshot](State& s) { return s.store.restore(snapshot); }).value_or(false);
  }
  bool setText(std::string_view text) override {
    auto fetched = std::make_shared<std::atomic<bool>>(false);
    fetched_ = fetched;
    return onGui<bool>("setText", [utf8 = std::string(text), fetched](State& s) {
             return s.store.publishText(utf8, fetched);
           }).value_or(false);
  }
  std::optional<std::string> text() override {
    return onGui<std::optional<std::string>>("text", [](State& s) { return s.store.text(); }).value_or(std::nullopt);
  }
  bool textFetched() override { return fetched_ && fetched_->load(); }
  bool setContent(const ClipboardSnapshot& content) override {
    auto fetched = std::make_shared<std::atomic<bool>>(false);
    fetched_ = fetched;
    return onGui<bool>("setContent", [content, fetched](State& s) {
             return s.store.publishContent(content, fetched);
           }).value_or(false);
  }

 private:
  struct State {
    QtClipboardStore store;  // GUI thread only
  };

  template <class T, class F>
  std::optional<T> onGui(const char* what, F work) {
    std::optional<T> value =
        CallOnGui<T>(gui_, kGuiCallBound, [state = state_, work = std::move(work)] { return work(*state); });
    if (!value) {
      log_.NativeLogPrintf("[UIAutomation] clipboard %s: GUI thread did not answer within %lld ms", what,
                           static_cast<long long>(kGuiCallBound.count()));
    }
    return value;
  }

  NativeLog& log_;
  GuiThread& gui_;
  std::shared_ptr<State> state_;
  FetchedFlag fetched_;
};

}  // namespace

QtClipboardStore::QtClipboardStore()
    : clipboard_(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::clipboard()
                                                                                         : nullptr) {}

std::optional<ClipboardSnapshot> QtClipboardStore::read() const {
  if (clipboard_ == nullptr) return std::nullopt;
  ClipboardSnapshot snapshot;
  const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
  if (data == nullptr) return snapshot;
  for (const QString& format : data->formats()) {
    const QByteArray bytes = data->data(format);
    snapshot.formats.emplace_back(format.toStdString(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  // The list of another program's formats can be one Qt read before that
  // program took the clipboard; its text is asked for directly.
  if (snapshot.formats.empty() && data->hasText()) {
    const QByteArray bytes = data->text().toUtf8();
    snapshot.formats.emplace_back("text/plain;charset=utf-8", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  return snapshot;
}

std::optional<std::string> QtClipboardStore::text() const {
  if (clipboard_ == nullptr) return std::nullopt;
  const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
  if (data == nullptr || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

bool QtClipboardStore::publishText(std::string_view utf8, FetchedFlag fetched) {
  if (clipboard_ == nullptr) return false;
  auto* data = new PublishedText(std::move(fetched));
  data->setText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  clipboard_->setMimeData(data, QClipboard::Clipboard);  // the clipboard owns it now
  published_ = data;
  if (holdsPublished()) return true;
  published_ = nullptr;
  return false;
}

bool QtClipboardStore::holdsPublished() const {
  return clipboard_ != nullptr && published_ != nullptr && clipboard_->mimeData(QClipboard::Clipboard) == published_;
}

bool QtClipboardStore::restore(const ClipboardSnapshot& snapshot) {
  if (!holdsPublished()) return false;
  published_ = nullptr;
  if (snapshot.formats.empty()) {
    clipboard_->clear(QClipboard::Clipboard);
    return true;
  }
  auto* data = new QMimeData;
  for (const auto& [format, bytes] : snapshot.formats) {
    data->setData(QString::fromStdString(format),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  }
  clipboard_->setMimeData(data, QClipboard::Clipboard);
  return true;
}

bool QtClipboardStore::publishContent(const ClipboardSnapshot& content, FetchedFlag fetched) {
  if (clipboard_ == nullptr) return false;
  auto* data = new PublishedText(std::move(fetched));
  for (const auto& [format, bytes] : content.formats) {
    const QByteArray value(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    // The clipboard's text is offered under every name X programs ask for
    // it by (UTF8_STRING among them); other types under their own.
    if (format.rfind("text/plain", 0) == 0) {
      data->setText(QString::fromUtf8(value));
    } else {
      data->setData(QString::fromStdString(format), value);
    }
  }
  clipboard_->setMimeData(data, QClipboard::Clipboard);  // the clipboard owns it now
  published_ = data;
  if (holdsPublished()) return true;
  published_ = nullptr;
  return false;
}

std::unique_ptr<ClipboardBridge> MakeSystemClipboard(NativeLog& log, GuiThread& gui) {
  return std::make_unique<QtClipboardBridge>(log, gui);
}

}  // namespace runner::text_automation
