// The system's clipboard for pastes. Until it is reached here, every call
// fails.
#include "runner/log/native_log.h"
#include "runner/text_automation/clipboard_bridge.h"

namespace runner::text_automation {

namespace {

class UnavailableClipboard final : public ClipboardBridge {
 public:
  std::optional<ClipboardSnapshot> snapshot() override { return std::nullopt; }
  bool restore(const ClipboardSnapshot&) override { return false; }
  bool setText(std::string_view) override { return false; }
  std::optional<std::string> text() override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<ClipboardBridge> MakeSystemClipboard(NativeLog& log, GuiThread&) {
  log.NativeLogPrintf("[UIAutomation] clipboard: not available in this build");
  return std::make_unique<UnavailableClipboard>();
}

}  // namespace runner::text_automation
