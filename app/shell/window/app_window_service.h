#pragma once
// The main window as the shell drives it, and its event streams: close
// requests (while interception is on), the system's requests to end the
// program (while interception is on), focus and blur. DesktopWindowService
// is both, over the window-manager plug-in. Operations throw what the
// plug-in throws.
#include <functional>

#include "app/core/failures/failures.h"
#include "uiruntime/plugins/listeners.h"
#include "uiruntime/plugins/window_manager/window_manager.h"

namespace app {

using uiruntime::ListenerId;

class AppWindowService {
 public:
  virtual ~AppWindowService() = default;

  virtual ListenerId listenToCloseRequests(std::function<void()> listener) = 0;
  // The system asks the program to end (a termination signal): a quit, not
  // a close that may hide to the tray.
  virtual ListenerId listenToQuitRequests(std::function<void()> listener) = 0;
  virtual void stopListening(ListenerId id) = 0;

  virtual void interceptClose() = 0;
  virtual void releaseClose() = 0;
  virtual void closeWindow() = 0;
  virtual void hideWindow() = 0;
  virtual void destroyWindow() = 0;
  virtual void showAndFocus() = 0;

  // showAndFocus as the tray and the overlay call it.
  Outcome<Unit> restoreWindow();
};

class WindowEventSignals {
 public:
  virtual ~WindowEventSignals() = default;
  virtual ListenerId listenToFocus(std::function<void()> listener) = 0;
  virtual void stopListening(ListenerId id) = 0;
};

class DesktopWindowService final : public AppWindowService, public WindowEventSignals {
 public:
  explicit DesktopWindowService(uiruntime::WindowManager& window);
  ~DesktopWindowService() override;

  ListenerId listenToCloseRequests(std::function<void()> listener) override;
  ListenerId listenToQuitRequests(std::function<void()> listener) override;
  void stopListening(ListenerId id) override;
  ListenerId listenToFocus(std::function<void()> listener) override;

  void interceptClose() override { window_.set_prevent_close(true); }
  void releaseClose() override { window_.set_prevent_close(false); }
  void closeWindow() override { window_.close(); }
  void hideWindow() override { window_.hide(); }
  void destroyWindow() override { window_.destroy(); }
  void showAndFocus() override;

  // Once: the window manager's events stop reaching the streams.
  void dispose();

 private:
  ListenerId listenTo(uiruntime::WindowEvent event, std::function<void()> listener);

  uiruntime::WindowManager& window_;
  ListenerId window_listener_ = 0;
  bool disposed_ = false;
  // The four streams in one list, each listener hearing its own event, so
  // that a listener's id names it in every stream.
  uiruntime::Listeners<uiruntime::WindowEvent> listeners_;
};

}  // namespace app
