#pragma once
// The system clipboard as the text writes use it, on the GUI thread: what it
// holds (every format, so that it can be put back as it was), the text of a
// paste, which tells when another program has fetched it, and putting the
// earlier content back only while the paste's text is still ours (a copy the
// user made meanwhile stays).
#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include "runner/text_automation/clipboard_bridge.h"

class QClipboard;
class QMimeData;

namespace runner::text_automation {

// Raised once anyone fetches the published text.
using FetchedFlag = std::shared_ptr<std::atomic<bool>>;

class QtClipboardStore {
 public:
  // The application's clipboard; none without a GUI application.
  QtClipboardStore();
  explicit QtClipboardStore(QClipboard* clipboard) : clipboard_(clipboard) {}

  bool available() const { return clipboard_ != nullptr; }
  // Every format with its bytes; nullopt without a clipboard.
  std::optional<ClipboardSnapshot> read() const;
  std::optional<std::string> text() const;
  // The UTF-8 text as the clipboard's content; false when the clipboard did
  // not take it. `fetched` is raised when the text is fetched.
  bool publishText(std::string_view utf8, FetchedFlag fetched);
  // The snapshot back (an empty one clears the clipboard), only while the
  // clipboard still holds what publishText put there. True when it was put
  // back.
  bool restore(const ClipboardSnapshot& snapshot);
  bool holdsPublished() const;

  // Every format of `content` as the clipboard's content, as publishText
  // puts its text there (a text/plain type as the clipboard's text).
  bool publishContent(const ClipboardSnapshot& content, FetchedFlag fetched);

 private:
  QClipboard* clipboard_ = nullptr;
  const QMimeData* published_ = nullptr;
};

}  // namespace runner::text_automation
