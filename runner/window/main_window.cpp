#include "runner/window/main_window.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <string>
#include <utility>

#include "platform/process/current_process.h"
#include "runner/ehr/meditech/meditech_bridge.h"
#include "runner/ehr/remote_session/citrix_channels.h"
#include "runner/input/hid/hid_devices.h"
#include "runner/input/keyboard_hook/keyboard_hook.h"
#include "runner/instance/single_instance.h"
#include "runner/instance/single_instance_channel.h"
#include "runner/overlay/overlay_action_handler.h"
#include "runner/overlay/overlay_automation_seams.h"
#include "runner/overlay/overlay_gestures.h"
#include "runner/overlay/overlay_host_channel.h"
#include "runner/overlay/overlay_monitors.h"
#include "runner/overlay/overlay_windows.h"
#include "runner/overlay/screen_info_channel.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/probe/uia_probe.h"
#include "runner/text_automation/system_automation.h"
#include "runner/log/native_log.h"
#include "runner/module/app_module.h"
#include "runner/module/host_plugins.h"
#include "runner/session/desktop_focus_hooks.h"
#include "runner/session/device_change.h"
#include "runner/session/focus_hooks.h"
#include "runner/session/logind_session_lock.h"
#include "runner/session/session_lock.h"
#include "runner/session/udev_device_monitor.h"
#include "runner/window/top_level_window.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/plugins/plugin_names.h"
#include "uiruntime/plugins/window_manager/window_manager.h"
#include "uiruntime/tasks/ui_task_queue.h"

namespace runner {

namespace {

constexpr const char* kUiAutomationChannel = "com.ovelin/ui_automation";

}  // namespace

MainWindow::MainWindow(UiRuntimeProject project, Services services)
    : project_(std::move(project)), services_(std::move(services)), close_context_(std::make_unique<QObject>()) {}

MainWindow::~MainWindow() {
  close_context_.reset();
  if (created_) TeardownMainWindow();
  if (hid_devices_) hid_devices_->StopReaders();
  engine_.reset();
  window_.reset();
}

bool MainWindow::Create(std::string_view title, QPoint origin, QSize size) {
  window_ = std::make_unique<TopLevelWindow>();
  if (!window_->Create(title, origin, size)) {
    services_.log.NativeLogPrintf("[OnCreate] The window system gave no main window");
    window_.reset();
    return false;
  }
  window_->setOnClose([this] { onWindowClosed(); });
  return OnCreate();
}

bool MainWindow::OnCreate() {
  created_ = true;
  services_.teardown_active.store(false);
  services_.ui_tasks.attachWindow();
  if (!createViewController()) return false;

  registerHostPlugins(*engine_, kMainEnginePlugins, hostPluginRegistrars([this] { onWindowClosed(); }));
  // The automation is made before the channels: the first takes its
  // handler. It reads the overlay's state, which is made with it.
  overlay_state_ = std::make_unique<OverlayHostState>();
  overlay_seams_ = std::make_unique<OverlayAutomationSeams>(*overlay_state_);
  text_automation::EnsureAccessibilityEnabled(services_.log, close_context_.get());
  automation_ = std::make_unique<text_automation::SystemAutomation>(
      services_.log, services_.teardown_active, [this](bool enabled) {
        if (!focus_hooks_ || services_.teardown_active.load()) return;
        if (enabled) {
          focus_hooks_->InstallFocusHooks([this] { focus_forwarder_->onFocusEvent(); });
        } else {
          focus_hooks_->UninstallFocusHooks();
        }
      },
      static_cast<std::uint32_t>(window_->winId()), text_automation::SystemAutomation::Forms{
          .windows = {}, .keys = {}, .clipboard = {}, .tab_keys = {},
          .module_name = project_.module_library.filename().string(),
          .overlay_seams = {overlay_seams_.get(), overlay_seams_.get()}});

  // The host's channels, in their order.
  ui_automation_ = std::make_unique<uiruntime::MethodChannel>(engine_->messenger(), uiruntime::MessengerSide::Host,
                                                              kUiAutomationChannel);
  ui_automation_->setMethodCallHandler(automation_->methodHandler());
  focus_forwarder_ = std::make_unique<FocusChangeForwarder>(services_.teardown_active);
  focus_forwarder_->setChannel(ui_automation_.get());
  // The diagnostic probe's channel, beside the automation's and on its
  // thread.
  uia_probe_ = std::make_unique<uiruntime::MethodChannel>(engine_->messenger(), uiruntime::MessengerSide::Host,
                                                          text_automation::kUiaProbeChannel);
  uia_probe_->setMethodCallHandler(automation_->probeMethodHandler(
      [channel = uia_probe_.get()](uiruntime::ChannelMap answer) { channel->send("onTabProbe", std::move(answer)); }));
  // The hook's calls to the module leave on the GUI thread, on the
  // automation channel; during teardown they are dropped.
  automation_->keyboardHook().setNotify(
      [this, tasks = &services_.ui_tasks](const char* method, uiruntime::ChannelMap arguments) {
        tasks->PostUiTask([this, method, arguments = std::move(arguments)]() mutable {
          if (ui_automation_ && !services_.teardown_active.load()) ui_automation_->send(method, std::move(arguments));
        });
      });
  automation_->keyboardHook().InstallKeyboardHook();

  screen_info_channel_ = RegisterScreenInfoChannel(engine_->messenger());
  overlay_host_ = std::make_unique<OverlayHostChannel>(engine_->messenger(), *overlay_state_);
  overlay_actions_ = std::make_unique<OverlayActionHandler>(services_.ui_tasks, services_.teardown_active,
                                                            overlay_state_->tearing_down, services_.log);
  overlay_actions_->setMainChannel(&overlay_host_->channel());
  overlay_focus_target_ = std::make_unique<AutomationFocusReturnTarget>(
      [this](std::function<void(text_automation::AutomationContext&)> job) {
        if (automation_) automation_->postContextJob(std::move(job));
      },
      []() -> std::optional<text_automation::WindowId> {
        const std::optional<std::optional<std::uint32_t>> active = ReadNetActiveWindow();
        if (!active || !*active || **active == 0) return std::nullopt;
        return text_automation::WindowId{**active};
      });
  gesture_pointer_ = MakeX11GesturePointer(services_.log);
  overlay_windows_ = std::make_unique<OverlayWindows>(
      *overlay_state_, *module_, services_.session_lock, services_.log,
      OverlayWindowLinks{*overlay_actions_, services_.ui_tasks, *gesture_pointer_, *overlay_focus_target_});
  overlay_host_->setWindowCalls(overlay_windows_.get());
  citrix_channels_ = ehr::RegisterCitrixChannels(
      engine_->messenger(), ehr::CitrixChannelLinks{.log = services_.log, .ui_tasks = services_.ui_tasks});
  ehr::meditech::meditech_bridge::Register(engine_->messenger(), ReadHostSettings(platform::process::executable_path()),
                                           services_.log, services_.ui_tasks);
  single_instance_channel_ = RegisterSingleInstanceChannel(engine_->messenger(), services_.single_instance);

  focus_hooks_ = std::make_unique<DesktopFocusHooks>(
      services_.log, automation_->focusEvents(),
      [tasks = &services_.ui_tasks](std::function<void()> task) { tasks->PostUiTask(std::move(task)); });

  if (services_.hid_backend != nullptr) {
    hid_devices_ = std::make_unique<input::hid::HidDevices>(
        services_.log, *services_.hid_backend,
        [tasks = &services_.ui_tasks](std::function<void()> task) { tasks->PostUiTask(std::move(task)); });
    hid_devices_->setChannel(ui_automation_.get());
    services_.log.NativeLogPrintf("[OnCreate] About to call RegisterHIDDevices...");
    hid_devices_->RegisterHIDDevices(window_.get());
    services_.log.NativeLogPrintf("[OnCreate] RegisterHIDDevices completed");
  }

  session_notifications_ =
      std::make_unique<LogindSessionLock>(services_.system_bus, services_.log, services_.session_lock);
  session_notifications_->start();
  device_changes_ = std::make_unique<DeviceChangeNotifier>(services_.log, makeQtDebounceTimer());
  device_changes_->setChannel(ui_automation_.get());
  if (hid_devices_) device_changes_->setReEnumeration([this] { hid_devices_->RestartHIDReaders(); });
  device_monitor_ = std::make_unique<UdevDeviceMonitor>(services_.log, [this] { device_changes_->onDevNodesChanged(); });
  device_monitor_->start();

  // The entry point runs once everything it may look for is registered.
  engine_->onFirstFrame([this] { OnFirstFrame(); });
  if (!engine_->run(entry_point_)) {
    const std::string entry(uiruntime::entryPointSymbol(project_.entry));
    services_.log.NativeLogPrintf("[OnCreate] The module's entry point %s failed", entry.c_str());
    return false;
  }
  engine_->requestRedraw();
  return true;
}

bool MainWindow::createViewController() {
  std::string error;
  module_ = AppModule::load(project_.module_library, error);
  entry_point_ = module_ ? module_->entryPoint(project_.entry, error) : nullptr;
  if (entry_point_ == nullptr) {
    services_.log.NativeLogPrintf("[OnCreate] %s", error.c_str());
    module_.reset();
    return false;
  }
  engine_ = std::make_unique<uiruntime::Engine>(
      uiruntime::Engine::Options{"main", project_.entry_arguments, window_.get()});
  return true;
}

void MainWindow::OnFirstFrame() {
  show_state_.OnFirstFrame(*window_);
  const StartFlags& flags = show_state_.startFlags();
  services_.log.NativeLogPrintf("[OnCreate] First frame ready, shown=%d activated=%d",
                                flags.show_on_first_frame ? 1 : 0,
                                flags.show_on_first_frame && flags.activate_on_show ? 1 : 0);
}

void MainWindow::HandleActivationRequest() {
  if (!window_) return;
  show_state_.HandleActivationRequest(*window_, services_.single_instance.IsInstanceQuitting());
}

void MainWindow::RequestQuit() {
  if (engine_ && !teardown_done_) {
    auto manager = engine_->plugins().find<uiruntime::WindowManager>(uiruntime::plugin_names::kWindowManager);
    if (manager && manager->request_quit()) {
      services_.log.NativeLogPrintf("[Shutdown] Termination requested; the module quits");
      return;
    }
  }
  close();
}

void MainWindow::close() {
  onWindowClosed();
  if (window_) window_->destroy();
}

void MainWindow::onWindowClosed() {
  if (close_pending_) return;
  close_pending_ = true;
  // The close may come from inside the module, through its window manager:
  // the engine, and the plug-in still running that call, go once the call
  // is over, on the next turn of the event loop.
  QTimer::singleShot(0, close_context_.get(), [this] {
    if (created_) TeardownMainWindow();
    if (quit_on_destroy_) QCoreApplication::quit();
  });
}

void MainWindow::TeardownMainWindow() {
  services_.single_instance.SignalQuitting();
  if (teardown_done_) return;
  teardown_done_ = true;
  services_.log.NativeLogPrintf("[Shutdown] Tearing down main window resources");
  services_.teardown_active.store(true);

  if (session_notifications_) session_notifications_->stop();
  // The foreground-application poller stops now, on the automation thread
  // that owns it, before the windows go.
  if (automation_) {
    automation_->postContextJob([](text_automation::AutomationContext& context) {
      if (context.foreground_poller) context.foreground_poller->StopForegroundAppPolling();
    });
  }
  if (device_monitor_) device_monitor_->stop();
  if (device_changes_) device_changes_->stop();
  // The overlay and the tour card go first; what their teardown still
  // queues is dropped with the rest of the queue.
  if (overlay_windows_) overlay_windows_->DestroyOverlayHostWindow("main_window_destroy");
  services_.ui_tasks.clearAtTeardown();
  ehr::RequestCitrixShutdown(citrix_channels_.get());
  ehr::meditech::meditech_bridge::Shutdown();
  if (automation_) {
    automation_->postContextJob(
        [](text_automation::AutomationContext& context) { context.target.in_app_text_target_active = false; });
    automation_->keyboardHook().setNotify({});
    automation_->keyboardHook().Teardown();
  }
  if (focus_hooks_) focus_hooks_->UninstallFocusHooks();
  // Ends the automation thread (at most a second); calls not answered yet
  // get no answer.
  if (automation_) automation_->shutdown();

  engine_.reset();
  // The microphones' readers run on until the window goes; what they post
  // from here on is dropped, and never reaches the channel.
  if (hid_devices_) hid_devices_->setChannel(nullptr);
  ui_automation_.reset();
  uia_probe_.reset();
  screen_info_channel_.reset();
  if (overlay_actions_) overlay_actions_->setMainChannel(nullptr);
  overlay_actions_.reset();
  if (overlay_host_) overlay_host_->setWindowCalls(nullptr);
  overlay_windows_.reset();
  overlay_host_.reset();
  citrix_channels_.reset();
  single_instance_channel_.reset();
  services_.log.NativeLogPrintf("[Shutdown] Main window teardown complete");
}

}  // namespace runner
