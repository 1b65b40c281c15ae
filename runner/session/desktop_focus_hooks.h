#pragma once
// The focus hooks of this desktop: the keyboard focus moving between other
// programs' elements (accessibility focus events) and the active window
// changing (_NET_ACTIVE_WINDOW). Both come from a FocusEventSource; while
// the hooks are installed each event of another process becomes one call
// of the installer's callback on the GUI thread, and none arrives once
// they are uninstalled, not even one already on its way.
#include <functional>
#include <memory>

#include "runner/session/focus_hooks.h"

namespace runner {

class NativeLog;

// Starts and stops the events; `on_event` may run on any thread.
class FocusEventSource {
 public:
  virtual ~FocusEventSource() = default;
  virtual void startFocusEvents(std::function<void()> on_event) = 0;
  virtual void stopFocusEvents() = 0;
};

class DesktopFocusHooks : public FocusHooks {
 public:
  // `post_to_gui` runs a task on the GUI thread later.
  DesktopFocusHooks(NativeLog& log, FocusEventSource& source,
                    std::function<void(std::function<void()>)> post_to_gui);
  ~DesktopFocusHooks() override;

  void InstallFocusHooks(std::function<void()> on_focus_changed) override;
  void UninstallFocusHooks() override;

 private:
  struct Gate;
  NativeLog& log_;
  FocusEventSource& source_;
  std::function<void(std::function<void()>)> post_to_gui_;
  std::shared_ptr<Gate> gate_;
  bool installed_ = false;
};

}  // namespace runner
