#pragma once
// The text automation run in the test's process against the test desktop:
// libatspi on a real automation thread, the window manager's active window
// read by the test (unless the caller gives its own), the program's handler
// answering calls from a channel end of the test's own. Key sender and
// clipboard are the caller's, else the system's; `main_window` stands in
// for the program's main window.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/tests/fakes/captured_log.h"
#include "runner/text_automation/clipboard_bridge.h"
#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/key_sender.h"
#include "runner/text_automation/probe/tab_keys.h"
#include "uiruntime/channel/method_result.h"

namespace runner::text_automation {
struct AutomationContext;
}

namespace runner::testing {

class DesktopAutomation {
 public:
  DesktopAutomation(std::unique_ptr<text_automation::KeySender> keys = nullptr,
                    std::unique_ptr<text_automation::ClipboardBridge> clipboard = nullptr,
                    std::unique_ptr<text_automation::DesktopWindows> windows = nullptr,
                    std::unique_ptr<text_automation::TabKeySource> tab_keys = nullptr,
                    std::optional<std::uint32_t> main_window = std::nullopt);
  ~DesktopAutomation();
  DesktopAutomation(const DesktopAutomation&) = delete;
  DesktopAutomation& operator=(const DesktopAutomation&) = delete;

  // One call through the channel; nullopt when no answer came in time.
  std::optional<uiruntime::MethodResult> call(const std::string& method, uiruntime::ChannelValue argument = {});
  // Calls until `accept` takes the answer (a program registers on the bus
  // a moment after its window shows), within the desktop's deadline.
  std::optional<uiruntime::MethodResult> callUntil(const std::string& method, const uiruntime::ChannelValue& argument,
                                                   const std::function<bool(const uiruntime::MethodResult&)>& accept);
  // The focused field's text ("getFocusedTextInfo", 4096 characters either
  // side of the caret) once `accept` takes it, within the desktop's
  // deadline; none when it never did. The last text read goes to `last`
  // when given.
  std::optional<std::string> focusedTextUntil(const std::function<bool(const std::string&)>& accept,
                                              std::optional<std::string>* last = nullptr);
  CapturedLog& log() { return log_; }
  // Runs `job` on the automation thread with the context the methods share;
  // false when it did not end within the desktop's deadline.
  bool onAutomationThread(std::function<void(text_automation::AutomationContext&)> job);

  // One call on the probe channel ("com.ovelin/uia_probe"), over the same
  // automation; the answers of Tab presses it sent ("onTabProbe").
  std::optional<uiruntime::MethodResult> probeCall(const std::string& method, uiruntime::ChannelValue argument = {});
  const std::vector<uiruntime::ChannelValue>& tabProbeAnswers() const;
  // The native log's lines, one a line, for a failure's message.
  std::string logText() const;

 private:
  struct Parts;
  CapturedLog log_;
  std::unique_ptr<Parts> parts_;
};

}  // namespace runner::testing
