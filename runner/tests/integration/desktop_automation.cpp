#include "runner/tests/integration/desktop_automation.h"

#include <atomic>

#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/test_desktop_windows.h"
#include "runner/text_automation/atspi/atspi_accessibility.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/automation_thread.h"
#include "runner/text_automation/qt_gui_thread.h"
#include "runner/text_automation/seams/seams.h"
#include "runner/text_automation/ui_automation_handler.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tests/support/event_wait.h"

namespace runner::testing {

using namespace text_automation;

namespace {

class NoKeys final : public KeySender {
 public:
  bool sendKey(int, bool) override { return false; }
  bool pressKey(int, KeyModifiers) override { return false; }
  bool typeText(std::string_view) override { return false; }
};

class NoClipboard final : public ClipboardBridge {
 public:
  std::optional<ClipboardSnapshot> snapshot() override { return std::nullopt; }
  bool restore(const ClipboardSnapshot&) override { return false; }
  bool setText(std::string_view) override { return false; }
  std::optional<std::string> text() override { return std::nullopt; }
};

}  // namespace

struct DesktopAutomation::Parts {
  Parts(NativeLog& log, std::unique_ptr<KeySender> keys_in, std::unique_ptr<ClipboardBridge> clipboard_in,
        std::unique_ptr<DesktopWindows> windows_in)
      : accessibility(std::make_shared<AtspiAccessibility>(log)),
        windows(windows_in ? std::move(windows_in) : MakeTestDesktopWindows()),
        keys(keys_in ? std::move(keys_in) : std::make_unique<NoKeys>()),
        clipboard(clipboard_in ? std::move(clipboard_in) : std::make_unique<NoClipboard>()),
        seams(log),
        context(std::make_shared<AutomationContext>(AutomationContext{
            *accessibility, *windows, *keys, *clipboard, gui, seams.seams(), log, clock, teardown, {}, {}, {}})),
        handler(context, MakeAutomationMethodTable(),
                std::make_shared<AutomationThread>(std::shared_ptr<ThreadEventSource>(accessibility))),
        host(messenger, uiruntime::MessengerSide::Host, "com.ovelin/ui_automation"),
        module(messenger, uiruntime::MessengerSide::Engine, "com.ovelin/ui_automation") {
    host.setMethodCallHandler(handler.methodHandler());
  }
  ~Parts() { handler.shutdown(); }
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;

  std::atomic<bool> teardown{false};
  std::shared_ptr<AtspiAccessibility> accessibility;
  QtGuiThread gui;
  std::unique_ptr<DesktopWindows> windows;
  std::unique_ptr<KeySender> keys;
  std::unique_ptr<ClipboardBridge> clipboard;
  NullSeams seams;
  SteadyAutomationClock clock;
  std::shared_ptr<AutomationContext> context;
  UiAutomationHandler handler;
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel host;
  uiruntime::MethodChannel module;
};

DesktopAutomation::DesktopAutomation(std::unique_ptr<KeySender> keys, std::unique_ptr<ClipboardBridge> clipboard,
                                     std::unique_ptr<DesktopWindows> windows)
    : parts_(std::make_unique<Parts>(log_.log(), std::move(keys), std::move(clipboard), std::move(windows))) {}

DesktopAutomation::~DesktopAutomation() = default;

std::string DesktopAutomation::logText() const {
  std::string text;
  for (const std::string& line : log_.lines()) text += line + "\n";
  return text;
}

std::optional<uiruntime::MethodResult> DesktopAutomation::call(const std::string& method,
                                                               uiruntime::ChannelValue argument) {
  auto answer = uiruntime::testing::awaitTask(parts_->module.invoke(method, std::move(argument)), kDesktopDeadline);
  if (!answer) return std::nullopt;
  return *answer;
}

std::optional<uiruntime::MethodResult> DesktopAutomation::callUntil(
    const std::string& method, const uiruntime::ChannelValue& argument,
    const std::function<bool(const uiruntime::MethodResult&)>& accept) {
  std::optional<uiruntime::MethodResult> last;
  uiruntime::testing::waitUntil(
      [&] {
        last = call(method, argument);
        return last && accept(*last);
      },
      kDesktopDeadline);
  return last;
}

}  // namespace runner::testing
