// The system's desktop windows. Until the window manager's properties are
// read here, every answer is "unknown".
#include "runner/log/native_log.h"
#include "runner/text_automation/desktop_windows.h"

namespace runner::text_automation {

namespace {

class UnknownDesktopWindows final : public DesktopWindows {
 public:
  std::optional<WindowId> activeWindow() override { return std::nullopt; }
  std::optional<int> windowPid(WindowId) override { return std::nullopt; }
  std::optional<std::string> windowTitle(WindowId) override { return std::nullopt; }
  std::optional<std::vector<WindowId>> clientList() override { return std::nullopt; }
  bool activate(WindowId, std::chrono::milliseconds) override { return false; }
  Subscription onActiveWindowChanged(std::function<void(std::optional<WindowId>)>) override { return {}; }
  std::optional<std::filesystem::path> executableOf(int) override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<DesktopWindows> MakeSystemDesktopWindows(NativeLog& log) {
  log.NativeLogPrintf("[UIAutomation] desktop windows: not read in this build");
  return std::make_unique<UnknownDesktopWindows>();
}

}  // namespace runner::text_automation
