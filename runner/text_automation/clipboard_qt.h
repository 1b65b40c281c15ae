#pragma once
// The system clipboard as the text writes use it, on the GUI thread: what it
// holds (every format, so that it can be put back as it was), the text of a
// paste, which tells when another program has fetched it, and putting the
// earlier content back only while the paste's text is still ours (a copy the
// user made meanwhile stays).
#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class QClipboard;
class QMimeData;

namespace runner::text_automation {

struct ClipboardContent {
  bool read = false;  // the clipboard could be read at all
  std::vector<std::pair<QString, QByteArray>> formats;

  bool empty() const { return formats.empty(); }
  bool operator==(const ClipboardContent&) const = default;
};

// Raised once another program (or anyone but the writer) fetched the text.
using ServedFlag = std::shared_ptr<std::atomic<bool>>;

class QtClipboardStore {
 public:
  // The application's clipboard; none without a GUI application.
  QtClipboardStore();
  explicit QtClipboardStore(QClipboard* clipboard) : clipboard_(clipboard) {}

  bool available() const { return clipboard_ != nullptr; }
  ClipboardContent read() const;
  // The text as the clipboard's content; false when the clipboard did not
  // take it. `served` is raised when the text is fetched.
  bool publishText(const QString& text, ServedFlag served);
  // The earlier content back (an empty content clears the clipboard), only
  // while the clipboard still holds what publishText put there. True when
  // it was put back.
  bool restore(const ClipboardContent& content);
  bool holdsPublished() const;

 private:
  QClipboard* clipboard_ = nullptr;
  const QMimeData* published_ = nullptr;
};

}  // namespace runner::text_automation
