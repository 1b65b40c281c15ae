#pragma once
// Focus changes in other applications. While the module asks for it, every
// change of the keyboard focus or of the foreground window in another
// process becomes one "onFocusChanged" (no arguments) to the module on
// "com.ovelin/ui_automation". The source of those events is behind
// FocusHooks: DesktopFocusHooks (desktop_focus_hooks.h) on this desktop;
// NullFocusHooks installs nothing.
#include <atomic>
#include <functional>

namespace uiruntime {
class MethodChannel;
}

namespace runner {

class NativeLog;

class FocusHooks {
 public:
  virtual ~FocusHooks() = default;
  // Installs what is missing; `on_focus_changed` runs on the GUI thread for
  // each focus or foreground event of another process's window.
  virtual void InstallFocusHooks(std::function<void()> on_focus_changed) = 0;
  virtual void UninstallFocusHooks() = 0;
};

// No focus-event source: both hooks stay uninstalled, as the log lines say.
class NullFocusHooks : public FocusHooks {
 public:
  explicit NullFocusHooks(NativeLog& log) : log_(log) {}
  void InstallFocusHooks(std::function<void()> on_focus_changed) override;
  void UninstallFocusHooks() override;

 private:
  NativeLog& log_;
};

// Sends "onFocusChanged" for a focus event unless the main window's teardown
// has begun or there is no channel yet.
class FocusChangeForwarder {
 public:
  explicit FocusChangeForwarder(const std::atomic<bool>& teardown_active) : teardown_active_(teardown_active) {}
  void setChannel(const uiruntime::MethodChannel* ui_automation) { channel_ = ui_automation; }
  void onFocusEvent() const;

 private:
  const std::atomic<bool>& teardown_active_;
  const uiruntime::MethodChannel* channel_ = nullptr;
};

}  // namespace runner
