#pragma once
// The clipboard as the automation thread uses it for a paste: a snapshot of
// every format it holds, text set for the paste, and the snapshot put back
// afterwards. The real form hops to the GUI thread for each call and waits
// for it (bounded); false or nullopt when that failed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

class GuiThread;

struct ClipboardSnapshot {
  // (MIME type, bytes) in the order the owner offered them; empty for an
  // empty clipboard.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> formats;
  bool operator==(const ClipboardSnapshot&) const = default;
};

class ClipboardBridge {
 public:
  virtual ~ClipboardBridge() = default;
  virtual std::optional<ClipboardSnapshot> snapshot() = 0;
  virtual bool restore(const ClipboardSnapshot& snapshot) = 0;
  virtual bool setText(std::string_view text) = 0;
  virtual std::optional<std::string> text() = 0;

  // Whether the text of the last setText has been fetched since (by the
  // program the paste went to): the paste has been taken, so the earlier
  // content may go back.
  virtual bool textFetched() = 0;

  // Several formats at once as the content of a paste (a structured text's
  // HTML beside its plain text), in place of setText: textFetched tells
  // when any of them has been fetched since.
  virtual bool setContent(const ClipboardSnapshot& content) = 0;
};

std::unique_ptr<ClipboardBridge> MakeSystemClipboard(NativeLog& log, GuiThread& gui);

}  // namespace runner::text_automation
