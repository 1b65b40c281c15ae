#include "runner/window/main_window.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>
#include <QQuickItem>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/fakes/scoped_env.h"
#include "platform/tests/fakes/temp_dir.h"
#include "runner/host/ui_runtime_project.h"
#include "runner/input/hid/hid_backend.h"
#include "runner/tests/support/hid_replay_backend.h"
#include "runner/instance/single_instance.h"
#include "runner/log/native_log.h"
#include "runner/session/session_lock.h"
#include "runner/tests/fakes/captured_log.h"
#include "runner/window/top_level_window.h"
#include "uiruntime/channel/channel_args.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/plugins/plugin_names.h"
#include "uiruntime/plugins/window_manager/window_manager.h"
#include "uiruntime/tasks/ui_task_queue.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace std::chrono_literals;
using runner::MainWindow;
using runner::testing::CapturedLog;
using uiruntime::testing::waitUntil;

// The main window with the real module, drawn offscreen, and the
// process-wide state it works with.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest()
      : instance_(log_.log(), runtime_.path()),
        ui_tasks_(teardown_, [this](const char* line) { log_.log().NativeLogPrintf("%s", line); }),
        session_lock_(log_.log()) {
    instance_.AcquireSingleInstance(5000ms);
  }

  std::unique_ptr<MainWindow> makeWindow(const std::filesystem::path& module = RUNNER_APP_MODULE,
                                         std::vector<std::string> arguments = {}) {
    runner::UiRuntimeProject project = runner::makeUiRuntimeProject("/opt/ovelin/ovelin_dareduziv", arguments);
    project.module_library = module;
    auto window = std::make_unique<MainWindow>(
        project, MainWindow::Services{log_.log(), instance_, teardown_, ui_tasks_, session_lock_,
                                      QDBusConnection(QStringLiteral("no-system-bus")), nullptr});
    window->setStartFlags(runner::readStartFlags(arguments));
    return window;
  }

  static bool create(MainWindow& window) { return window.Create("Ovelin Dareduziv", QPoint(10, 10), QSize(1280, 720)); }

  platform::testing::TempDir runtime_;
  // The module's log files (a Debug build writes them) stay out of the
  // real user's folders.
  platform::testing::TempDir state_;
  platform::env::ScopedEnv stateHome_{{"XDG_STATE_HOME", state_.path().string()}};
  CapturedLog log_;
  runner::SingleInstance instance_;
  std::atomic<bool> teardown_{true};
  uiruntime::UiTaskQueue ui_tasks_;
  runner::SessionLockTracker session_lock_;
};

TEST_F(MainWindowTest, TheMainEntryRunsInTheWindowAndItsFirstFrameShowsIt) {
  auto window = makeWindow();
  ASSERT_TRUE(create(*window)) << log_.lines().back();
  EXPECT_FALSE(teardown_.load());
  ASSERT_NE(window->engine(), nullptr);
  ASSERT_NE(window->engine()->screen(), nullptr);
  EXPECT_EQ(window->engine()->screen()->objectName(), "splashApp");
  EXPECT_EQ(window->window()->title(), "Ovelin Dareduziv");
  EXPECT_EQ(window->window()->size(), QSize(1280, 720));

  ASSERT_TRUE(waitUntil([&] { return window->showState().firstFrameShown(); }));
  EXPECT_TRUE(window->window()->isVisible());
  EXPECT_TRUE(log_.contains("[OnCreate] First frame ready, shown=1 activated=1"));
  // Without logind the windows are simply never hidden on lock.
  EXPECT_TRUE(log_.contains("[Session] Session notification registration failed: "));
}

TEST_F(MainWindowTest, TheBootEndsOnTheMainApplicationWhoseRouterAsksForASignIn) {
  auto window = makeWindow();
  ASSERT_TRUE(create(*window));
  uiruntime::Engine& engine = *window->engine();
  // The registration waits for the protection key at most 10 s.
  ASSERT_TRUE(waitUntil([&] { return engine.screen() != nullptr && engine.screen()->objectName() == "mainApp"; },
                        30s));
  auto* router = engine.screen()->property("router").value<QObject*>();
  ASSERT_NE(router, nullptr);
  // The store of this test holds no sign-in.
  ASSERT_TRUE(waitUntil([&] { return router->property("location").toString() == "/login"; }))
      << router->property("location").toString().toStdString();
  EXPECT_FALSE(router->property("inShell").toBool());
  EXPECT_EQ(engine.screen()->size(), QSizeF(1280, 720));
}

TEST_F(MainWindowTest, TheModuleMarksTheInstanceQuittingThroughItsChannel) {
  auto window = makeWindow();
  ASSERT_TRUE(create(*window));
  uiruntime::MethodChannel module(window->engine()->messenger(), uiruntime::MessengerSide::Engine,
                                  "com.ovelin/single_instance");
  EXPECT_EQ(uiruntime::testing::awaitTask(module.invoke("markQuitting")),
            std::optional(std::optional(uiruntime::MethodResult::success())));
  EXPECT_TRUE(instance_.IsInstanceQuitting());
  EXPECT_EQ(uiruntime::testing::awaitTask(module.invoke("unknown")),
            std::optional(std::optional(uiruntime::MethodResult::notImplemented())));
}

TEST_F(MainWindowTest, TheModuleReadsThePrimaryScreenThroughItsChannel) {
  auto window = makeWindow();
  ASSERT_TRUE(create(*window));
  uiruntime::MethodChannel module(window->engine()->messenger(), uiruntime::MessengerSide::Engine,
                                  "com.lumora/screen_info");
  const auto size = uiruntime::testing::awaitTask(module.invoke("getScreenSize"));
  ASSERT_TRUE(size && *size && (*size)->isSuccess());
  const uiruntime::ChannelMap* map = (*size)->value().map();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(uiruntime::ReadMapDouble(map, "width", 0), QGuiApplication::primaryScreen()->size().width() *
                                                            QGuiApplication::primaryScreen()->devicePixelRatio());
  const auto work = uiruntime::testing::awaitTask(module.invoke("getWorkArea"));
  ASSERT_TRUE(work && *work && (*work)->isSuccess());
  EXPECT_NE((*work)->value().map(), nullptr);
}

TEST_F(MainWindowTest, TheModuleReachesTheOverlayHostThroughItsChannel) {
  auto window = makeWindow();
  ASSERT_TRUE(create(*window));
  uiruntime::MethodChannel module(window->engine()->messenger(), uiruntime::MessengerSide::Engine,
                                  "com.lumora/native_overlay_host");
  // No overlay engine yet: a push is answered and dropped.
  EXPECT_EQ(uiruntime::testing::awaitTask(module.invoke("updateOverlayAmplitude", uiruntime::ChannelMap{{"amplitude", 0.5}})),
            std::optional(std::optional(uiruntime::MethodResult::success())));
  EXPECT_EQ(uiruntime::testing::awaitTask(module.invoke("overlayDiagnostics")),
            std::optional(std::optional(uiruntime::MethodResult::notImplemented())));
}

// The booted module's remote-session and browser-extension bridges take the
// calls the desktop program makes on their channels, with the arguments it
// sends (those that start no probe or foreground watch), and answer them.
TEST_F(MainWindowTest, TheBridgesCallsToTheBootedModuleAreAnswered) {
  using uiruntime::ChannelMap;
  struct BridgeCall {
    const char* channel;
    const char* method;
    ChannelMap arguments;
  };
  const ChannelMap focus{{"focused", false}, {"controlId", "ctl-7"}, {"reason", "focusout"}};
  const ChannelMap connection{{"connected", false}, {"extensionVersion", std::int32_t{3}}};
  const std::vector<BridgeCall> calls = {
      {"com.ovelin/citrix", "onConnectionInfo",
       {{"connected", true}, {"readyReceived", true}, {"serverVersion", "2.1"}}},
      {"com.ovelin/citrix", "onConnectionLost", {}},
      {"com.ovelin/citrix", "onBridgeDiagnostic", {{"severity", "warn"}, {"code", "pipe"}}},
      {"com.ovelin/citrix", "onDareduzivKeyUp", {}},
      {"com.ovelin/citrix", "onMacroTabNavigation", {{"direction", "next"}}},
      {"com.ovelin/meditech", "onMeditechFocusChanged", focus},
      {"com.ovelin/meditech", "onMeditechConnectionChanged", connection},
      {"com.ovelin/meditech", "onMeditechSpeechApiUnavailable", {{"reason", "gone"}, {"permanent", false}}},
      {"com.ovelin/meditech", "onMeditechFieldNavigation", {{"direction", "previous"}}},
      {"com.ovelin/meditech", "onMeditechExtensionDiag", {{"json", "{}"}}},
      {"com.ovelin/meditech_citrix", "onMeditechFocusChanged", focus},
      {"com.ovelin/meditech_citrix", "onMeditechConnectionChanged", connection},
  };
  auto window = makeWindow();
  ASSERT_TRUE(create(*window));
  uiruntime::Engine& engine = *window->engine();
  ASSERT_TRUE(waitUntil([&] { return engine.screen() != nullptr && engine.screen()->objectName() == "mainApp"; },
                        30s));
  // The bridges' channel ends open at the boot's end, after the first screen.
  uiruntime::MethodChannel extension(engine.messenger(), uiruntime::MessengerSide::Host, "com.ovelin/meditech");
  ASSERT_TRUE(waitUntil(
      [&] {
        return uiruntime::testing::awaitTask(extension.invoke("onMeditechExtensionDiag", ChannelMap{{"json", "{}"}})) ==
               std::optional(std::optional(uiruntime::MethodResult::success()));
      },
      30s));
  for (const BridgeCall& call : calls) {
    SCOPED_TRACE(std::string(call.channel) + " " + call.method);
    uiruntime::MethodChannel host(engine.messenger(), uiruntime::MessengerSide::Host, call.channel);
    EXPECT_EQ(uiruntime::testing::awaitTask(host.invoke(call.method, call.arguments)),
              std::optional(std::optional(uiruntime::MethodResult::success())));
  }
}

TEST_F(MainWindowTest, WithBackgroundTheWindowWaitsHiddenUntilAnActivation) {
  auto window = makeWindow(RUNNER_APP_MODULE, {"--background"});
  ASSERT_TRUE(create(*window));
  ASSERT_TRUE(waitUntil([&] { return window->showState().firstFrameShown(); }));
  EXPECT_FALSE(window->window()->isVisible());
  EXPECT_TRUE(log_.contains("[OnCreate] First frame ready, shown=0 activated=0"));
  window->HandleActivationRequest();
  EXPECT_TRUE(window->window()->isVisible());
}

TEST_F(MainWindowTest, TheTeardownRunsOnceAndDropsWhatComesAfter) {
  auto window = makeWindow();
  ASSERT_TRUE(create(*window));
  uiruntime::MethodChannel host(window->engine()->messenger(), uiruntime::MessengerSide::Host, "c");
  int late_tasks = 0;
  window->close();
  window->TeardownMainWindow();

  EXPECT_TRUE(teardown_.load());
  EXPECT_TRUE(instance_.IsInstanceQuitting());
  EXPECT_EQ(window->engine(), nullptr);
  EXPECT_FALSE(host.isConnected());
  ui_tasks_.PostUiTask([&] { ++late_tasks; });
  uiruntime::testing::drainEvents();
  EXPECT_EQ(late_tasks, 0);

  std::vector<std::string> shutdown;
  for (const auto& line : log_.lines()) {
    if (line.rfind("[Shutdown]", 0) == 0 || line.rfind("[FocusHook]", 0) == 0 || line.rfind("[UiTask]", 0) == 0) {
      shutdown.push_back(line);
    }
  }
  EXPECT_EQ(shutdown, (std::vector<std::string>{"[Shutdown] Tearing down main window resources",
                                                "[FocusHook] Focus hooks uninstalled",
                                                "[Shutdown] Main window teardown complete",
                                                "[UiTask] Dropping task because main window teardown is active"}));
  // The overlay goes before the focus hooks are removed.
  const std::vector<std::string> lines = log_.lines();
  const auto overlay = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("[Overlay] DestroyOverlayHostWindow reason=main_window_destroy");
  });
  const auto hooks = std::find(lines.begin(), lines.end(), "[FocusHook] Focus hooks uninstalled");
  ASSERT_NE(overlay, lines.end());
  ASSERT_NE(hooks, lines.end());
  EXPECT_LT(overlay, hooks);
}

// The microphones are registered while the window is made; their readers
// run on through the teardown and end when the window goes.
TEST_F(MainWindowTest, TheMicrophoneReadersRunFromTheCreationToTheWindowsEnd) {
  std::string error;
  auto backend = runner::input::hid::makeReplayBackend("device /dev/hidraw3 0554 0064 FF00 0001\n", error);
  ASSERT_NE(backend, nullptr) << error;
  runner::UiRuntimeProject project = runner::makeUiRuntimeProject("/opt/ovelin/ovelin_dareduziv", {});
  project.module_library = RUNNER_APP_MODULE;
  auto window = std::make_unique<MainWindow>(
      project, MainWindow::Services{log_.log(), instance_, teardown_, ui_tasks_, session_lock_,
                                    QDBusConnection(QStringLiteral("no-system-bus")), backend.get()});
  ASSERT_TRUE(create(*window));
  const std::vector<std::string> created = log_.lines();
  const auto before = std::find(created.begin(), created.end(), "[OnCreate] About to call RegisterHIDDevices...");
  const auto started = std::find(created.begin(), created.end(), "[HID] Starting Nuance PowerMic 4 direct reader...");
  const auto after = std::find(created.begin(), created.end(), "[OnCreate] RegisterHIDDevices completed");
  EXPECT_TRUE(before < started && started < after && after != created.end());
  ASSERT_TRUE(waitUntil([&] { return log_.contains("[PowerMic4] Device opened, starting read loop"); }));
  window->TeardownMainWindow();
  EXPECT_TRUE(log_.contains("[Shutdown] Main window teardown complete"));
  EXPECT_FALSE(log_.contains("[PowerMic4] Reader stopped"));
  window.reset();
  const std::vector<std::string> lines = log_.lines();
  const auto complete = std::find(lines.begin(), lines.end(), "[Shutdown] Main window teardown complete");
  const auto stopped = std::find(lines.begin(), lines.end(), "[PowerMic4] Reader stopped");
  ASSERT_NE(stopped, lines.end());
  EXPECT_LT(complete, stopped);
}

// The host's channels get their handlers in a fixed order, with the
// keyboard hook installed after the first two.
TEST_F(MainWindowTest, TheChannelsAreRegisteredInTheirOrder) {
  const std::vector<std::string> order = {
      "com.ovelin/ui_automation",      "com.ovelin/uia_probe",     "com.lumora/screen_info",
      "com.lumora/native_overlay_host", "com.ovelin/citrix",        "com.ovelin/meditech_citrix",
      "com.ovelin/meditech",           "com.ovelin/single_instance"};
  MainWindow* made = nullptr;
  const auto registered = [&] {
    std::vector<std::string> names;
    for (const std::string& name : made->engine()->messenger().handlerNames(uiruntime::MessengerSide::Host)) {
      if (std::find(order.begin(), order.end(), name) != order.end()) names.push_back(name);
    }
    return names;
  };
  std::optional<std::vector<std::string>> at_hook;
  runner::NativeLog::Settings settings;
  settings.file_logging_enabled = [] { return false; };
  settings.debug_output = [&](std::string_view line) {
    if (!at_hook && line.starts_with("[KeyboardHook]") && made != nullptr && made->engine() != nullptr &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
      at_hook = registered();
    }
  };
  runner::NativeLog log(settings);
  runner::UiRuntimeProject project = runner::makeUiRuntimeProject("/opt/ovelin/ovelin_dareduziv", {});
  project.module_library = RUNNER_APP_MODULE;
  MainWindow window(project, MainWindow::Services{log, instance_, teardown_, ui_tasks_, session_lock_,
                                                  QDBusConnection(QStringLiteral("no-system-bus")), nullptr});
  made = &window;
  ASSERT_TRUE(create(window));
  EXPECT_EQ(registered(), order);
  ASSERT_TRUE(at_hook.has_value());
  EXPECT_EQ(*at_hook, (std::vector<std::string>{"com.ovelin/ui_automation", "com.ovelin/uia_probe"}));
  window.TeardownMainWindow();
}

TEST_F(MainWindowTest, ThePlugInsAreRegisteredInOrderAndTheModuleMayDestroyTheWindowThroughOne) {
  namespace names = uiruntime::plugin_names;
  auto window = makeWindow();
  ASSERT_TRUE(create(*window));
  uiruntime::Engine& engine = *window->engine();
  EXPECT_EQ(engine.plugins().names(),
            (std::vector<std::string>{names::kConnectivity, names::kFileSelector, names::kWindowEffects,
                                      names::kGlobalHotkeys, names::kKeyPress, names::kObjectDatabase,
                                      names::kAudioRecorder, names::kScreenInfo,
                                      names::kCrashReporting, names::kTrayIcon, names::kUrlLauncher,
                                      names::kWindowManager}));
  auto manager = engine.plugins().find<uiruntime::WindowManager>(names::kWindowManager);
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(waitUntil([&] { return window->showState().firstFrameShown(); }));

  // As the module quits: the engine holding the plug-in goes only after the
  // call returned.
  manager->destroy();
  manager.reset();
  EXPECT_NE(window->engine(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return window->engine() == nullptr; }));
  EXPECT_TRUE(teardown_.load());
  EXPECT_TRUE(log_.contains("[Shutdown] Main window teardown complete"));
}

TEST_F(MainWindowTest, AModuleThatCannotBeLoadedFailsTheCreation) {
  platform::testing::TempDir empty;
  auto window = makeWindow(empty.path() / "data" / "libapp.so");
  EXPECT_FALSE(create(*window));
  EXPECT_TRUE(log_.contains("[OnCreate] Cannot load the user-interface module " +
                            (empty.path() / "data" / "libapp.so").string()));
  auto no_entry = makeWindow(RUNNER_NO_ENTRY_MODULE);
  EXPECT_FALSE(create(*no_entry));
  EXPECT_TRUE(log_.contains("has no entry point app_main"));
}

}  // namespace
