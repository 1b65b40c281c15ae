#pragma once
// The tests' own desktop host: one real top-level window on the X display,
// the main engine on it with the plug-ins a desktop program registers (the
// window manager over that window, key presses through XTest), and every
// call the engine makes to the host recorded and answered with success.
// A second window takes the focus away when a test needs the main window
// blurred, as another program's window would.
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

#include "uiruntime/channel/channel_value.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/plugins/key_press/key_press.h"
#include "uiruntime/plugins/window_manager/window_manager.h"

namespace app::test {

// The item named `name` at or under `root` in the visual tree (a loaded
// page's items included), or null.
QQuickItem* findNamed(QQuickItem* root, const QString& name);

struct RecordedHostCall {
  std::string channel;
  std::string method;
  uiruntime::ChannelValue arguments;
};

class DesktopTestHost {
 public:
  // The channels whose calls the host answers and records.
  explicit DesktopTestHost(std::vector<std::string> channels);
  ~DesktopTestHost();
  DesktopTestHost(const DesktopTestHost&) = delete;
  DesktopTestHost& operator=(const DesktopTestHost&) = delete;

  QQuickWindow& window() { return *window_; }
  uiruntime::Engine& engine() { return *engine_; }
  uiruntime::WindowManager& windowManager() { return *window_manager_; }
  uiruntime::KeyPressSimulator& keys() { return *keys_; }

  // Shows the main window and gives it the keyboard; false when the display
  // never made it the active window.
  bool showFocused();
  // Gives the keyboard to another window; false when the main window kept it.
  bool focusElsewhere();

  const std::vector<RecordedHostCall>& calls() const { return calls_; }
  // The states the host was put in by the calls of `method` with an
  // "active" argument, in order; a call that repeats the state it holds
  // adds nothing.
  std::vector<bool> activeStates(const std::string& method) const;

 private:
  std::unique_ptr<QQuickWindow> window_;
  std::unique_ptr<QWindow> other_;
  std::unique_ptr<uiruntime::Engine> engine_;
  std::shared_ptr<uiruntime::WindowManager> window_manager_;
  std::shared_ptr<uiruntime::KeyPressSimulator> keys_;
  std::vector<RecordedHostCall> calls_;
};

}  // namespace app::test
