#pragma once
// The program's main window. It hosts the main engine (which runs the
// module's entry point `main`), registers the host's method channels and
// plug-ins on it in their fixed order, follows the session's lock state and
// the system's device changes, and owns the orderly teardown that everything
// else relies on: once it has begun, nothing reaches the module any more.
#include <QDBusConnection>
#include <QObject>
#include <QPoint>
#include <QSize>

#include <atomic>
#include <memory>
#include <string_view>

#include "runner/host/ui_runtime_project.h"
#include "uiruntime/engine/entry_point.h"
#include "runner/window/show_state.h"

namespace uiruntime {
class Engine;
class MethodChannel;
class UiTaskQueue;
}  // namespace uiruntime

namespace runner {

class AppModule;
class DeviceChangeNotifier;
class FocusChangeForwarder;
class FocusHooks;
class LogindSessionLock;
class NativeLog;
class OverlayActionHandler;
class OverlayHostChannel;
class OverlayWindows;
class OverlayAutomationSeams;
class AutomationFocusReturnTarget;
class GesturePointer;
struct OverlayHostState;
class SessionLockTracker;
class SingleInstance;
class TopLevelWindow;
class UdevDeviceMonitor;
namespace text_automation {
class SystemAutomation;
}
namespace ehr {
class CitrixChannels;
}
namespace input::hid {
class HidBackend;
class HidDevices;
}  // namespace input::hid

class MainWindow {
 public:
  // Process-wide state the window sets up and other parts read.
  struct Services {
    NativeLog& log;
    SingleInstance& single_instance;
    // MainWindowTeardownActive: cleared by OnCreate, set by the teardown.
    std::atomic<bool>& teardown_active;
    uiruntime::UiTaskQueue& ui_tasks;
    SessionLockTracker& session_lock;
    // Where logind is: the system bus.
    QDBusConnection system_bus;
    // Where the dictation microphones' reports come from; none are read
    // when null.
    input::hid::HidBackend* hid_backend;
  };

  MainWindow(UiRuntimeProject project, Services services);
  // TeardownMainWindow, then the microphones' readers stop, then the engine
  // and the window go.
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void setStartFlags(StartFlags flags) { show_state_.setStartFlags(flags); }

  // Makes the window (hidden) and runs OnCreate. False when either failed;
  // the reason is in the native log.
  bool Create(std::string_view title, QPoint origin, QSize size);
  // Closing the window ends the event loop.
  void SetQuitOnDestroy(bool quit) { quit_on_destroy_ = quit; }
  // Closes the window as the user would (teardown, then the loop ends, on
  // the next turn of the event loop).
  void close();
  // The system asks the program to end (SIGTERM, SIGINT). While the module
  // holds the window's close it quits as its own quit does (the engine shut
  // down, the logs flushed) and destroys the window, which ends the program;
  // otherwise the window is closed at once.
  void RequestQuit();

  // An accepted activation request of a second start.
  void HandleActivationRequest();

  // Idempotent: the steps run once; the quitting mark is set on every call.
  void TeardownMainWindow();

  TopLevelWindow* window() const { return window_.get(); }
  uiruntime::Engine* engine() const { return engine_.get(); }
  const ShowState& showState() const { return show_state_; }

 private:
  bool OnCreate();
  bool createViewController();
  void OnFirstFrame();
  void onWindowClosed();

  UiRuntimeProject project_;
  Services services_;
  ShowState show_state_;
  bool created_ = false;
  bool teardown_done_ = false;
  bool quit_on_destroy_ = false;
  bool close_pending_ = false;
  // The context of the teardown a close queues: it goes with the window.
  std::unique_ptr<QObject> close_context_;

  std::unique_ptr<TopLevelWindow> window_;
  std::unique_ptr<AppModule> module_;
  uiruntime::UiEntryPoint entry_point_ = nullptr;
  std::unique_ptr<uiruntime::Engine> engine_;
  std::unique_ptr<uiruntime::MethodChannel> ui_automation_;
  std::unique_ptr<text_automation::SystemAutomation> automation_;
  std::unique_ptr<uiruntime::MethodChannel> uia_probe_;
  std::unique_ptr<uiruntime::MethodChannel> screen_info_channel_;
  std::unique_ptr<OverlayHostState> overlay_state_;
  std::unique_ptr<OverlayHostChannel> overlay_host_;
  std::unique_ptr<OverlayActionHandler> overlay_actions_;
  std::unique_ptr<OverlayWindows> overlay_windows_;
  std::unique_ptr<OverlayAutomationSeams> overlay_seams_;
  std::unique_ptr<AutomationFocusReturnTarget> overlay_focus_target_;
  std::unique_ptr<GesturePointer> gesture_pointer_;
  std::unique_ptr<ehr::CitrixChannels> citrix_channels_;
  std::unique_ptr<uiruntime::MethodChannel> single_instance_channel_;
  std::unique_ptr<LogindSessionLock> session_notifications_;
  std::unique_ptr<DeviceChangeNotifier> device_changes_;
  std::unique_ptr<UdevDeviceMonitor> device_monitor_;
  std::unique_ptr<FocusHooks> focus_hooks_;
  std::unique_ptr<FocusChangeForwarder> focus_forwarder_;
  std::unique_ptr<input::hid::HidDevices> hid_devices_;
};

}  // namespace runner
