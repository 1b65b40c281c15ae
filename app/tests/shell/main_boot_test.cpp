// The main application's boot over fake plug-ins and the real registration:
// its boot lines in order for the shipped flags and for each failing step,
// the engine start, the main screen, and the quit from the tray menu.
#include "app/shell/boot/main_boot.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/telemetry/dareduziv_event_service.h"
#include "app/core/services/engine_process_control.h"
#include "app/shell/boot/error_handlers.h"
#include "app/shell/boot/shell_container.h"
#include "app/shell/boot_log.h"
#include "app/shell/crash/crash_reports.h"
#include "app/shell/registration/init_service_locator.h"
#include "app/shell/registration/pending_services.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/world_end.h"
#include "app/tests/shell/support/registration_world.h"
#include "uiruntime/plugins/crash_reporting/fake_crash_reporting.h"
#include "uiruntime/plugins/tray/fake_tray_icon.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"

namespace app::test {
namespace {

class RecordingEngine final : public EngineProcessControl {
 public:
  QCoro::Task<Outcome<Unit>> ensureRunning() override {
    ++starts;
    co_return Unit{};
  }
  QCoro::Task<Outcome<Unit>> shutdown() override {
    ++shutdowns;
    co_return Unit{};
  }
  int starts = 0;
  int shutdowns = 0;
};

class RefusingTestServer final : public TestModeStarter {
 public:
  std::uint16_t start(std::uint16_t, const std::string&) override { throw std::runtime_error("no server here"); }
};

struct BootWorld : RegistrationWorld {
  // The installed program's version as the update service reports it.
  std::string installed = "0.6.82";
  BootWorld() {
    overrides.engineProcess = [this] { return engine; };
    window.script().clear_all();
  }

  MainBootContext context(BuildFlags flags, std::vector<std::string> arguments) {
    return MainBootContext{
        .bootLog = bootLog,
        .flags = std::move(flags),
        .arguments = std::move(arguments),
        .environment = environment,
        .registry = registry,
        .errorHandlers = handlers,
        .windowManager = window,
        .trayIcon = tray,
        .scheduler = scheduler,
        .tasks = tasks,
        .testModeServer = testServer,
        .programFolder = root.path().toStdString(),
        .initServices =
            [this](ServiceRegistry& r) -> QCoro::Task<> {
          if (failRegistration) throw std::runtime_error("database unusable");
          co_await initServiceLocator(r, deps());
        },
        .keepEditObservability =
            [this] {
              editObservabilityKept = KeptAt{.bootLines = console.size(),
                                             .expiryHandlerRegistered = registry.isRegistered<SessionExpiredHandler>(),
                                             .userInfoRefreshStarted = registry.isBuilt<UserInfoRefresh>()};
            },
        .showMainApp = [this] { mainAppShownAfter = log.records().size(), ++mainAppShows; },
        .markInstanceQuitting = [this]() -> QCoro::Task<> {
          ++marks;
          co_return;
        },
        .endProcess = [this](int code) { exitCode = code; },
        .steadyClock = [] { return std::chrono::steady_clock::time_point{}; },
        .installedVersion = [this] { return std::optional<std::string>(installed); },
        .osVersion = "Linux 12",
        .sessionExpiredHandler = {},
    };
  }

  // Starts the boot, crash reporting chained into the handlers first as the
  // main entry does; `bootDone` and `bootError` tell how it ended.
  void startBoot(BuildFlags flags, std::vector<std::string> arguments = {}) {
    startCrashReporting(crash, environment, "https://0123456789abcdef0123456789abcdef@ingest.test/1", handlers);
    bootContext.emplace(context(std::move(flags), std::move(arguments)));
    auto run = [](BootWorld* self) -> QCoro::Task<> {
      try {
        co_await runMainBoot(*self->bootContext, self->shell);
      } catch (...) {
        self->bootError = std::current_exception();
      }
      self->bootDone = true;
    };
    bootTask.emplace(run(this));
  }

  // Runs the boot to its end; its error or null.
  std::exception_ptr boot(BuildFlags flags, std::vector<std::string> arguments = {}) {
    startBoot(std::move(flags), std::move(arguments));
    if (!uiruntime::testing::waitUntil([&] { return bootDone; })) throw std::runtime_error("boot hung");
    return bootError;
  }

  // The boot lines without their time stamps.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const std::string& line : console) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }
  bool hasLine(std::string_view wanted) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), wanted) != all.end();
  }

  std::vector<std::string> console;
  BootLog bootLog{[this](std::string_view line) { console.emplace_back(line); }, nullptr,
                  [] { return std::chrono::system_clock::time_point{}; }};
  ErrorHandlerSet handlers;
  std::shared_ptr<uiruntime::FakeCrashReporting> crash = std::make_shared<uiruntime::FakeCrashReporting>();
  uiruntime::FakeTrayIcon tray;
  RefusingTestServer testServer;
  std::shared_ptr<RecordingEngine> engine = std::make_shared<RecordingEngine>();
  std::optional<MainBootContext> bootContext;
  std::optional<QCoro::Task<>> bootTask;
  bool bootDone = false;
  std::exception_ptr bootError;
  std::unique_ptr<ShellContainer> shell;
  bool failRegistration = false;
  struct KeptAt {
    std::size_t bootLines = 0;
    bool expiryHandlerRegistered = false;
    bool userInfoRefreshStarted = false;
  };
  std::optional<KeptAt> editObservabilityKept;
  std::size_t mainAppShownAfter = 0;
  int mainAppShows = 0;
  int marks = 0;
  std::optional<int> exitCode;

  ~BootWorld() {
    shell.reset();
    registry.reset();
  }
};

const BuildFlags kShipped{"true", "false", "true", ""};

const std::vector<std::string> kShellLines{
    "[Main] WindowFocusResyncController installed", "[Main] AppExit installed",
    "[Main] AppShutdownHandler installed",          "[Main] SystemTrayController installed",
    "[Main] AppMinimizeHandler installed",          "[Main] InAppDareduzivBootstrap installed"};

TEST(MainBoot, TheShippedBootWritesItsLinesInOrderStartsTheEngineAndShowsTheMainApp) {
  BootWorld world;
  ASSERT_EQ(world.boot(kShipped), nullptr);
  std::vector<std::string> expected{"[Main] Initializing services\u2026", "[Main] initServiceLocator() completed",
                                    "[Main] WARNING: GCP Cloud Logging NOT ready! Error: unknown"};
  expected.insert(expected.end(), kShellLines.begin(), kShellLines.end());
  expected.push_back("[Main] autoLaunchEngine=true");
  expected.push_back("[Main] Starting engine process\u2026");
  EXPECT_EQ(world.lines(), expected);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.engine->starts == 1; }));
  EXPECT_EQ(world.mainAppShows, 1);
  // Shown between the two lines around it.
  ASSERT_GE(world.mainAppShownAfter, 1u);
  EXPECT_EQ(world.log.records()[world.mainAppShownAfter - 1].message, "Launching main app...");
  EXPECT_EQ(world.log.records().back().message, "Main app launched");
  // The edit observation is kept alive once the session-expiry handler is
  // registered, before the user-info refresh and the shell's installs.
  ASSERT_TRUE(world.editObservabilityKept.has_value());
  EXPECT_TRUE(world.editObservabilityKept->expiryHandlerRegistered);
  EXPECT_FALSE(world.editObservabilityKept->userInfoRefreshStarted);
  EXPECT_TRUE(world.registry.isBuilt<UserInfoRefresh>());
  EXPECT_EQ(world.editObservabilityKept->bootLines, 3u);
  EXPECT_TRUE(world.tray.is_shown());
  EXPECT_EQ(world.tray.tool_tip(), "Ovelin Dareduziv");
  EXPECT_TRUE(world.shell->exit->state()->closesToTray);
  // The logging callback is chained in front: a toolkit error is logged.
  world.handlers.toolkit(ErrorDetails{"boom", std::nullopt});
  EXPECT_EQ(world.log.records().back().message, "Unhandled Skein error");
}

TEST(MainBoot, AFailedStepWritesItsLineAndTheBootGoesOnWithThatFeatureOff) {
  struct Case {
    const char* name;
    std::function<void(BootWorld&)> arrange;
    BuildFlags flags;
    std::vector<std::string> arguments;
    std::vector<std::string> inOrder;
    bool trayShown;
    int engineStarts;
  };
  const Case cases[] = {
      {"engine auto-launch off", [](BootWorld&) {}, BuildFlags{"false", "false", "true", ""}, {},
       {"[Main] autoLaunchEngine=false", "[Main] Engine auto-launch DISABLED \u2013 skipping"}, true, 0},
      {"no notification area", [](BootWorld& w) { w.tray.set_available(false); }, kShipped, {},
       {"[Main] AppShutdownHandler installed",
        "[Main] SystemTrayController install FAILED: Could not show the tray icon: the desktop has no notification area",
        "[Main] AppMinimizeHandler installed"},
       false, 1},
      {"close interception fails",
       [](BootWorld& w) { w.window.script().fail("set_prevent_close", "no window", 2); }, kShipped, {},
       {"[Main] AppExit install FAILED: Could not intercept window close requests: no window",
        "[Main] AppShutdownHandler install FAILED: no window",
        "[Main] Close interception released \u2014 the close button now quits", "[Main] AppMinimizeHandler installed"},
       false, 1},
      {"test mode without a token", [](BootWorld&) {}, kShipped, {"--test-mode", "--test-mode-port=9900"},
       {"[Main] Starting engine process\u2026", "[Main] TestModeServer FAILED to start: no server here\n"}, true, 1},
      {"test mode with a token, no server in this build", [](BootWorld&) {}, kShipped,
       {"--test-mode", "--test-mode-token=secret"},
       {"[Main] Starting engine process\u2026", "[Main] TestModeServer FAILED to start: no server here\n"}, true, 1},
  };
  for (const Case& c : cases) {
    BootWorld world;
    c.arrange(world);
    ASSERT_EQ(world.boot(c.flags, c.arguments), nullptr) << c.name;
    const auto lines = world.lines();
    auto at = lines.begin();
    for (const std::string& wanted : c.inOrder) {
      at = std::find(at, lines.end(), wanted);
      EXPECT_NE(at, lines.end()) << c.name << ": " << wanted << " in " << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(world.tray.is_shown(), c.trayShown) << c.name;
    uiruntime::testing::drainEvents();
    EXPECT_EQ(world.engine->starts, c.engineStarts) << c.name;
    EXPECT_EQ(world.mainAppShows, 1) << c.name;
  }
}

TEST(MainBoot, AHalfAppliedInstallIsSentAsATrackingEvent) {
  BootWorld world;
  // The program folder holds no engine version file.
  ASSERT_EQ(world.boot(kShipped), nullptr);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.events->posted.size() >= 2u; }));
  // The launch event goes first.
  EXPECT_EQ(world.events->actions(), (std::vector<std::string>{"LAUNCH", "INSTALL_VERSION_MISMATCH"}));
  const std::vector<base::Json>& events = world.events->posted;
  EXPECT_TRUE(events[0]["payload"].contains("os_version"));
  EXPECT_EQ(events[1]["payload"]["engine_version"], "missing");
  EXPECT_EQ(events[1]["payload"]["exe_version"], "0.6.82");
  EXPECT_EQ(world.countMessages("DAREDUZIV_DESKTOP - INSTALL_VERSION_MISMATCH"), 1u);
}

// A program and engine of one version beside a module built as another (an
// update that replaced the program's version library and the engine but not
// the module): the module's own version tells the half-applied install.
TEST(MainBoot, AModuleBuiltAsAnotherVersionThanItsProgramIsAHalfAppliedInstall) {
  BootWorld world;
  EnvironmentSettings settings = localSettings();
  settings.version = "0.6.83";
  world.environment = AppEnvironment(settings);
  world.installed = "0.6.83";
  ASSERT_TRUE(QDir(world.root.path()).mkpath("engine"));
  QFile engineVersion(world.root.path() + "/engine/version.txt");
  ASSERT_TRUE(engineVersion.open(QIODevice::WriteOnly));
  engineVersion.write("0.6.83\n");
  engineVersion.close();
  ASSERT_EQ(world.boot(kShipped), nullptr);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.events->posted.size() >= 2u; }));
  EXPECT_EQ(world.events->actions(), (std::vector<std::string>{"LAUNCH", "INSTALL_VERSION_MISMATCH"}));
  const base::Json& payload = world.events->posted[1]["payload"];
  EXPECT_EQ(payload["exe_version"], "0.6.83");
  EXPECT_EQ(payload["app_version"], "0.6.82");
  EXPECT_EQ(payload["engine_version"], "0.6.83");
}

TEST(MainBoot, AFailedRegistrationIsTheLastLineAndNothingAfterItRuns) {
  BootWorld world;
  world.failRegistration = true;
  EXPECT_NE(world.boot(kShipped), nullptr);
  EXPECT_EQ(world.lines().back(), "[Main] initServiceLocator() FAILED: database unusable\n");
  EXPECT_EQ(world.mainAppShows, 0);
  EXPECT_EQ(world.engine->starts, 0);
  EXPECT_FALSE(world.tray.is_shown());
  // The crash report says why the app could not start, and is sent before
  // the boot gives up.
  ASSERT_EQ(world.crash->sent().size(), 1u);
  EXPECT_EQ(world.crash->sent()[0].event.level, QStringLiteral("fatal"));
  EXPECT_EQ(world.crash->sent()[0].event.exception_text,
            QStringLiteral("[Main] initServiceLocator() FAILED: database unusable"));
  EXPECT_EQ(world.crash->flushes(), 1);
}

TEST(MainBoot, TheWorldEndingWhileTheKeyIsAwaitedEndsTheBootAtOnceWithoutALine) {
  BootWorld world;
  world.vault->hold();
  world.startBoot(kShipped);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.vault->calls() == 1; }));
  EXPECT_FALSE(world.bootDone);
  world.worldEnd.raise();
  // Unwound inside the end, not later into a world that is gone.
  EXPECT_TRUE(world.bootDone);
  EXPECT_TRUE(isWorldEnded(world.bootError));
  EXPECT_EQ(world.lines(), std::vector<std::string>{"[Main] Initializing services\u2026"});
  EXPECT_EQ(world.registry.tryGet<SecureStorage>(), nullptr);
  world.vault->release();
}

TEST(MainBoot, QuitFromTheTrayRunsTheStepsAndDestroysTheWindow) {
  BootWorld world;
  ASSERT_EQ(world.boot(kShipped), nullptr);
  // Closing hides the window to the tray; the process lives on.
  world.window.show(uiruntime::ShowActivation::activate);
  world.window.press_close_button();
  EXPECT_FALSE(world.window.is_visible());
  EXPECT_FALSE(world.window.destroyed());

  int quitId = 0;
  for (const auto& item : world.tray.menu()) {
    if (item.label == "Quit Ovelin Dareduziv") quitId = item.id;
  }
  ASSERT_NE(quitId, 0);
  world.tray.click_item(quitId);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.window.destroyed(); }));
  EXPECT_EQ(world.marks, 1);
  EXPECT_EQ(world.engine->shutdowns, 1);
  EXPECT_TRUE(world.shell->exit == nullptr);
  EXPECT_FALSE(world.tray.is_shown());
  EXPECT_EQ(world.exitCode, std::nullopt);
}

// A rejected sign-in reaches the session-expiry handler only once the boot
// has registered it.
TEST(MainBoot, ARejectedSignInReachesTheHandlerTheBootRegisters) {
  class RecordingExpiry final : public SessionExpiredHandler {
   public:
    QCoro::Task<> handleUnauthorized(std::string rejected) override {
      ++calls;
      last = rejected;
      co_return;
    }
    int calls = 0;
    std::string last;
  };
  BootWorld world;
  startSessionExpiry(world.registry, world.tasks, "rejected");
  EXPECT_EQ(world.tasks.running(), 0u);

  ASSERT_EQ(world.boot(kShipped), nullptr);
  ASSERT_TRUE(world.registry.isRegistered<SessionExpiredHandler>());
  EXPECT_FALSE(world.registry.isBuilt<SessionExpiredHandler>());

  // The account feature's handler in place of the null one.
  auto expiry = std::make_shared<RecordingExpiry>();
  ServiceRegistry registry;
  registry.registerService<SessionExpiredHandler>(expiry);
  startSessionExpiry(registry, world.tasks, "rejected");
  startSessionExpiry(registry, world.tasks, "rejected");
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return expiry->calls == 2; }));
  EXPECT_EQ(expiry->last, "rejected");
}

}  // namespace
}  // namespace app::test
