#include "runner/text_automation/clipboard/scratchpad_clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <set>
#include <utility>

#include <xcb/xcb.h>

#include "runner/log/native_log.h"
#include "runner/text_automation/gui_call.h"

namespace runner::text_automation::clipboard {
namespace {

QString qstring(std::string_view type) { return QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size())); }

// The X connection's atom for a name, when the application runs on X.
std::uint32_t applicationAtom(const std::string& name) {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return 0;
  xcb_connection_t* connection = x11->connection();
  const auto cookie = xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data());
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return 0;
  const std::uint32_t atom = reply->atom;
  free(reply);
  return atom;
}

QByteArray beforeFirstNul(const QByteArray& bytes) {
  const qsizetype nul = bytes.indexOf('\0');
  return nul < 0 ? bytes : bytes.left(nul);
}

}  // namespace

ScratchpadClipboardStore::ScratchpadClipboardStore(QClipboard* clipboard, AtomOf atom_of)
    : clipboard_(clipboard), atom_of_(atom_of ? std::move(atom_of) : AtomOf(applicationAtom)) {}

std::optional<std::string> ScratchpadClipboardStore::readText(bool touch_rtf) const {
  if (clipboard_ == nullptr) return std::nullopt;
  const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
  if (data == nullptr) return std::nullopt;
  if (touch_rtf) {
    for (std::string_view type : kRtfReadTypes) {
      if (!data->hasFormat(qstring(type))) continue;
      (void)data->data(qstring(type));
      break;
    }
  }
  QByteArray bytes;
  if (data->hasFormat(qstring(kUtf8TextType))) {
    bytes = data->data(qstring(kUtf8TextType));
  } else if (data->hasText()) {
    bytes = data->text().toUtf8();
  } else {
    return std::nullopt;
  }
  if (static_cast<std::size_t>(bytes.size()) > kMaxTextReadBytes) return std::nullopt;
  // Bytes that are not UTF-8 come out as U+FFFD.
  return QString::fromUtf8(beforeFirstNul(bytes)).toStdString();
}

RtfRead ScratchpadClipboardStore::readRtf() const {
  RtfRead read;
  if (clipboard_ == nullptr) return read;
  const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
  if (data == nullptr) return read;
  for (std::string_view type : kRtfReadTypes) {
    if (!data->hasFormat(qstring(type))) continue;
    const QByteArray bytes = data->data(qstring(type));
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) > kMaxRtfBytes) {
      read.invalid = true;
      return read;
    }
    const QByteArray kept = beforeFirstNul(bytes);
    read.bytes.assign(kept.begin(), kept.end());
    read.invalid = read.bytes.empty();
    return read;
  }
  return read;
}

std::vector<FormatEntry> ScratchpadClipboardStore::listFormats() const {
  std::vector<FormatEntry> formats;
  if (clipboard_ == nullptr) return formats;
  const QMimeData* data = clipboard_->mimeData(QClipboard::Clipboard);
  if (data == nullptr) return formats;
  std::set<QString> seen;
  for (const QString& format : data->formats()) {
    if (formats.size() == kMaxListedFormats) break;
    if (!seen.insert(format).second) continue;
    const std::string name = format.left(static_cast<qsizetype>(kMaxFormatNameLength)).toStdString();
    formats.push_back({atom_of_(format.toStdString()), name});
  }
  return formats;
}

bool ScratchpadClipboardStore::writeRtfAndText(const std::vector<std::uint8_t>& rtf, std::string_view utf8) {
  if (clipboard_ == nullptr) return false;
  auto* data = new QMimeData;
  data->setData(qstring(kRtfType),
                QByteArray(reinterpret_cast<const char*>(rtf.data()), static_cast<qsizetype>(rtf.size())));
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  data->setText(text);
  data->setData(qstring(kUtf8TextType), text.toUtf8());
  clipboard_->setMimeData(data, QClipboard::Clipboard);  // the clipboard owns it now
  return clipboard_->mimeData(QClipboard::Clipboard) == data;
}

namespace {

class QtScratchpadClipboard final : public ScratchpadClipboard {
 public:
  QtScratchpadClipboard(NativeLog& log, GuiThread& gui, QClipboard* clipboard, AtomOf atom_of)
      : log_(log), gui_(gui), store_(std::make_shared<ScratchpadClipboardStore>(clipboard, std::move(atom_of))) {
    if (clipboard != nullptr) {
      connection_ = QObject::connect(clipboard, &QClipboard::changed, [changes = changes_](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) changes->fetch_add(1);
      });
    }
  }
  ~QtScratchpadClipboard() override { QObject::disconnect(connection_); }

  TextRead readText(bool render_rich_text_first) override {
    const auto text = onGui<std::optional<std::string>>(
        "read text", [render_rich_text_first](ScratchpadClipboardStore& s) { return s.readText(render_rich_text_first); });
    if (!text) return {true, std::nullopt};
    return {false, *text};
  }
  RtfRead readRtf() override {
    const auto read = onGui<RtfRead>("read rich text", [](ScratchpadClipboardStore& s) { return s.readRtf(); });
    return read.value_or(RtfRead{true, false, {}});
  }
  FormatList listFormats() override {
    auto formats = onGui<std::vector<FormatEntry>>("list formats",
                                                   [](ScratchpadClipboardStore& s) { return s.listFormats(); });
    if (!formats) return {true, {}};
    return {false, std::move(*formats)};
  }
  RtfWrite writeRtfAndText(const std::vector<std::uint8_t>& rtf, std::string_view utf8) override {
    const std::size_t units = static_cast<std::size_t>(
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).size());
    if (rtf.empty() || rtf.size() > kMaxRtfBytes || units > kMaxTextBesideRtfUnits) return {false, false};
    const auto written = onGui<bool>("write rich text", [rtf, text = std::string(utf8)](ScratchpadClipboardStore& s) {
      return s.writeRtfAndText(rtf, text);
    });
    if (!written) return {true, false};
    return {false, *written};
  }
  std::int64_t changes() override { return changes_->load(); }

 private:
  // Without a clipboard the clipboard cannot be opened: busy, as when its
  // owner keeps it.
  template <class T, class F>
  std::optional<T> onGui(const char* what, F work) {
    std::optional<std::optional<T>> value =
        CallOnGui<std::optional<T>>(gui_, kOwnerAnswerBound, [store = store_, work = std::move(work)]() {
          return store->available() ? std::optional<T>(work(*store)) : std::nullopt;
        });
    if (!value) {
      log_.NativeLogPrintf("[Scratchpad] clipboard %s: no answer within %lld ms", what,
                           static_cast<long long>(kOwnerAnswerBound.count()));
      return std::nullopt;
    }
    return std::move(*value);
  }

  NativeLog& log_;
  GuiThread& gui_;
  std::shared_ptr<ScratchpadClipboardStore> store_;  // GUI thread only
  std::shared_ptr<std::atomic<std::int64_t>> changes_ = std::make_shared<std::atomic<std::int64_t>>(0);
  QMetaObject::Connection connection_;
};

}  // namespace

std::unique_ptr<ScratchpadClipboard> MakeQtScratchpadClipboard(NativeLog& log, GuiThread& gui) {
  QClipboard* clipboard =
      qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr ? QGuiApplication::clipboard() : nullptr;
  return MakeQtScratchpadClipboard(log, gui, clipboard, {});
}

std::unique_ptr<ScratchpadClipboard> MakeQtScratchpadClipboard(NativeLog& log, GuiThread& gui, QClipboard* clipboard,
                                                               AtomOf atom_of) {
  return std::make_unique<QtScratchpadClipboard>(log, gui, clipboard, std::move(atom_of));
}

}  // namespace runner::text_automation::clipboard
