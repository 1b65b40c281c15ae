#pragma once
// The program's text automation: the accessibility tree through libatspi,
// the desktop's windows, keys and clipboard in their system forms, the null
// seams (with the browser editing routes in their real form), the automation
// thread and the channel's handler over them. Made by
// the main window, on the GUI thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runner/text_automation/clipboard_bridge.h"
#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/key_sender.h"
#include "runner/text_automation/probe/tab_keys.h"
#include "uiruntime/channel/messenger.h"

class QObject;

namespace runner {
class FocusEventSource;
class NativeLog;
}

namespace runner::keyboard_hook {
class KeyboardHook;
}

namespace runner::text_automation {

class AutomationFocusEvents;
class AutomationThread;
class Subscription;
struct AutomationContext;
class OverlayHostState;
class ScratchpadKeyboardFocus;
class TabKeySource;
class UiAutomationHandler;

// The overlay host's state and the scratchpad's focus (each left empty:
// the null forms). Not owned; they outlive the automation.
struct OverlaySeamForms {
  OverlayHostState* overlay = nullptr;
  ScratchpadKeyboardFocus* scratchpad_focus = nullptr;
};

class SystemAutomation {
 public:
  // Forms given in place of the system's (each left empty: the system's).
  struct Forms {
    std::unique_ptr<DesktopWindows> windows;
    std::unique_ptr<KeySender> keys;
    std::unique_ptr<ClipboardBridge> clipboard;
    // The probe's Tab keys.
    std::unique_ptr<TabKeySource> tab_keys;
    // The module's name, for the keyboard hook's log lines.
    std::string module_name;
    OverlaySeamForms overlay_seams;
  };

  // `set_focus_watch` runs on the GUI thread.
  // `main_window` is the main window's X window: never remembered as a
  // text target.
  SystemAutomation(NativeLog& log, const std::atomic<bool>& teardown_active,
                   std::function<void(bool enabled)> set_focus_watch,
                   std::optional<std::uint32_t> main_window = std::nullopt, Forms forms = {});
  ~SystemAutomation();
  SystemAutomation(const SystemAutomation&) = delete;
  SystemAutomation& operator=(const SystemAutomation&) = delete;

  uiruntime::MethodHandler methodHandler();
  // The handler of the probe channel, over the same thread and context,
  // made on the first call; the answers of Tab presses go to
  // `send_tab_probe`, run on the GUI thread.
  uiruntime::MethodHandler probeMethodHandler(std::function<void(uiruntime::ChannelMap)> send_tab_probe);
  // Other programs' focus and active-window changes, for the focus hooks.
  FocusEventSource& focusEvents();
  // The keyboard hook behind the mode methods (its calls to the module are
  // set by the program).
  keyboard_hook::KeyboardHook& keyboardHook();
  // Ends the automation thread, waiting at most `bound`.
  void shutdown(std::chrono::milliseconds bound = std::chrono::seconds(1));

  // Any thread: runs `job` on the automation thread, after the calls
  // queued before it, with the context the methods share (the remembered
  // target among it); dropped once the thread has ended.
  void postContextJob(std::function<void(AutomationContext&)> job);

 private:
  struct Parts;
  std::shared_ptr<Parts> parts_;
  std::unique_ptr<UiAutomationHandler> handler_;
  std::unique_ptr<AutomationFocusEvents> focus_events_;
  // The window manager's activations, for the text target and the
  // keyboard hook's placeholder detection.
  std::unique_ptr<Subscription> active_window_;
  std::shared_ptr<AutomationThread> thread_;
  std::unique_ptr<UiAutomationHandler> probe_handler_;
};

// Sets the accessibility bus's org.a11y.Status.IsEnabled true when it reads
// false (without it some toolkits expose no tree); asynchronous, logged,
// and given up when `owner` goes.
void EnsureAccessibilityEnabled(NativeLog& log, QObject* owner);

}  // namespace runner::text_automation
