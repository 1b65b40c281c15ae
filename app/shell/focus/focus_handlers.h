#pragma once
// The listeners the boot puts on the main window: the overlay pill shown
// while the window is minimised or in the background, the in-app dictation
// target that is active only while the window has the focus, and the
// re-sync of the user's server data when the window regains the focus, at
// most every 30 s.
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/shell/window/app_window_service.h"
#include "uiruntime/plugins/window_manager/window_manager.h"

namespace app {

class LoggingService;

// The overlay's two reactions to the main window.
class OverlayControl {
 public:
  virtual ~OverlayControl() = default;
  virtual void showOnMinimize() = 0;
  virtual void hideOnRestore() = 0;
};

class AppMinimizeHandler {
 public:
  AppMinimizeHandler(uiruntime::WindowManager& window, OverlayControl& overlay, std::function<bool()> signedIn);
  ~AppMinimizeHandler();
  AppMinimizeHandler(const AppMinimizeHandler&) = delete;
  AppMinimizeHandler& operator=(const AppMinimizeHandler&) = delete;

 private:
  void onEvent(uiruntime::WindowEvent event);

  uiruntime::WindowManager& window_;
  OverlayControl& overlay_;
  std::function<bool()> signed_in_;
  uiruntime::ListenerId listener_ = 0;
  bool minimised_ = false;
};

// Whether dictation goes into one of the app's own text fields: only while
// the window has the focus and a text field of the app holds it.
class InAppDareduziv {
 public:
  InAppDareduziv(uiruntime::WindowManager& window, LoggingService& logging, std::function<bool()> textFieldFocused)
      : window_(window), logging_(logging), text_field_focused_(std::move(textFieldFocused)) {}
  ~InAppDareduziv();
  InAppDareduziv(const InAppDareduziv&) = delete;
  InAppDareduziv& operator=(const InAppDareduziv&) = delete;

  void setOnChange(std::function<void(bool active)> onChange) { on_change_ = std::move(onChange); }
  void install();
  bool isTargetActive() const { return window_focused_ && text_field_focused_(); }
  bool windowFocused() const { return window_focused_; }
  // The main window gained (true) or lost (false) the focus.
  void setWindowFocused(bool focused);
  // Recomputes the target; the change callback hears of a new value.
  void syncTargetActive();

 private:
  uiruntime::WindowManager& window_;
  LoggingService& logging_;
  std::function<bool()> text_field_focused_;
  std::function<void(bool)> on_change_;
  std::optional<uiruntime::ListenerId> listener_;
  std::optional<bool> last_pushed_;
  bool window_focused_ = false;
};

class WindowFocusResyncController {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Refresh = std::function<QCoro::Task<Outcome<Unit>>()>;
  static constexpr std::chrono::seconds kMinimumInterval{30};

  WindowFocusResyncController(WindowEventSignals& events, LoggingService& logging, Refresh refresh, Clock clock)
      : events_(events), logging_(logging), refresh_(std::move(refresh)), clock_(std::move(clock)) {}
  ~WindowFocusResyncController() { dispose(); }
  WindowFocusResyncController(const WindowFocusResyncController&) = delete;
  WindowFocusResyncController& operator=(const WindowFocusResyncController&) = delete;

  Outcome<Unit> install();
  void onWindowFocus();
  void dispose();
  bool inFlight() const { return in_flight_; }

 private:
  QCoro::Task<> resync();

  WindowEventSignals& events_;
  LoggingService& logging_;
  Refresh refresh_;
  Clock clock_;
  std::optional<ListenerId> listener_;
  std::optional<std::chrono::steady_clock::time_point> last_resync_;
  bool in_flight_ = false;
  std::optional<QCoro::Task<>> running_;
};

}  // namespace app
