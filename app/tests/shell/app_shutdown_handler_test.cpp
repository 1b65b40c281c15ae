#include "app/shell/quit/app_shutdown_handler.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/boot/shell_container.h"
#include "app/shell/boot_log.h"
#include "app/shell/quit/force_exit.h"
#include "app/shell/window/app_exit.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"

namespace {

using namespace std::chrono_literals;

class AppShutdownHandlerTest : public ::testing::Test {
 protected:
  AppShutdownHandlerTest() {
    window.ensure_initialized();
    window.show(uiruntime::ShowActivation::activate);
  }

  app::ShutdownSteps::Step step(std::string name) {
    return [this, name]() -> QCoro::Task<> {
      done.push_back(name);
      co_return;
    };
  }
  app::ShutdownSteps steps() {
    return {.markInstanceQuitting = step("mark"),
            .closeOverlay = step("overlay"),
            .removeTrayIcon = step("tray"),
            .shutDownEngine = step("engine"),
            .stopRemoteControlServer = step("relay"),
            .sendLastEditObservation = step("observation"),
            .endRequestsInFlight = step("requests"),
            .shutDownLogging = step("logging"),
            .disposeApplicationState = [this] { done.push_back("dispose"); },
            .forceExit = [this](const std::string& reason) { forced.push_back(reason); }};
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& r : logging.sink->records) {
      if (r.level == app::LogLevel::warning && r.loggerName == "AppShutdown") out.push_back(r.message);
    }
    return out;
  }
  void build(app::ShutdownSteps with) {
    handler.emplace(service, [this] { return exit.state()->isQuitting; }, std::move(with), logging.service,
                    scheduler);
    ASSERT_TRUE(exit.install().ok());
    handler->install();
  }

  uiruntime::FakeWindowManager window;
  app::test::RecordedLogging logging;
  app::test::FakeScheduler scheduler;
  app::DesktopWindowService service{window};
  app::AppExit exit{service, logging.service};
  std::optional<app::AppShutdownHandler> handler;
  std::vector<std::string> done;
  std::vector<std::string> forced;
};

TEST_F(AppShutdownHandlerTest, AQuitRunsTheStepsInOrderOnceThenDestroysTheWindow) {
  app::test::ManualGate engine;
  app::ShutdownSteps with = steps();
  with.shutDownEngine = [this, &engine]() -> QCoro::Task<> {
    co_await engine.wait();
    done.push_back("engine");
  };
  build(std::move(with));
  exit.enableCloseToTray();
  window.press_close_button();  // hides to the tray: no quit
  EXPECT_TRUE(done.empty());
  EXPECT_FALSE(handler->started());

  ASSERT_TRUE(exit.requestQuit().ok());
  // More close requests while the engine is shutting down start nothing.
  ASSERT_TRUE(exit.requestQuit().ok());
  window.press_close_button();
  EXPECT_EQ(handler->lastStep(), "shut down engine");
  engine.open();
  EXPECT_EQ(done, (std::vector<std::string>{"mark", "overlay", "tray", "engine", "relay", "observation", "requests",
                                            "logging", "dispose"}));
  EXPECT_TRUE(window.destroyed());
  EXPECT_EQ(handler->lastStep(), "destroy the window");
  EXPECT_TRUE(handler->appQuitting());
  // The watchdog fires into a process that is already gone; here it only
  // shows it was armed once.
  EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST_F(AppShutdownHandlerTest, AThrowingRelayStepWarnsAndLoggingStillShutsDown) {
  app::ShutdownSteps with = steps();
  with.stopRemoteControlServer = []() -> QCoro::Task<> {
    throw std::runtime_error("relay socket gone");
    co_return;
  };
  build(std::move(with));
  ASSERT_TRUE(exit.requestQuit().ok());
  EXPECT_EQ(warnings(), (std::vector<std::string>{
                            "Could not stop the remote control server during app quit: relay socket gone"}));
  EXPECT_EQ(done, (std::vector<std::string>{"mark", "overlay", "tray", "engine", "observation", "requests", "logging",
                                            "dispose"}));
  EXPECT_TRUE(window.destroyed());
}

TEST_F(AppShutdownHandlerTest, AHungEngineShutdownIsEndedByTheWatchdogNamingTheStep) {
  std::vector<std::string> boot_lines;
  app::BootLog boot_log([&](std::string_view line) { boot_lines.emplace_back(line); }, nullptr,
                        [] { return std::chrono::system_clock::time_point{}; });
  std::vector<std::string> events;
  std::optional<std::chrono::steady_clock::duration> flush_allowance;
  const app::ForceExit force_exit(
      boot_log,
      [&](std::chrono::steady_clock::time_point deadline) {
        flush_allowance = deadline - std::chrono::steady_clock::now();
        events.push_back("app log written");
      },
      [&](int code) { events.push_back("exit " + std::to_string(code)); });

  app::test::ManualGate engine;
  app::ShutdownSteps with = steps();
  with.shutDownEngine = [&engine]() -> QCoro::Task<> { co_await engine.wait(); };
  with.forceExit = [&](const std::string& reason) { force_exit(reason); };
  build(std::move(with));
  ASSERT_TRUE(exit.requestQuit().ok());
  EXPECT_TRUE(engine.waiting());
  scheduler.advance(19999ms);
  EXPECT_TRUE(events.empty());
  scheduler.advance(1ms);
  ASSERT_EQ(boot_lines.size(), 1u);
  EXPECT_TRUE(boot_lines[0].ends_with(
      "[AppShutdown] Ending the process by force: still running 20s after quit began; last step: shut down engine"))
      << boot_lines[0];
  // The app log's unwritten lines go out before the process ends, within
  // the same 2 s bound.
  EXPECT_EQ(events, (std::vector<std::string>{"app log written", "exit 0"}));
  ASSERT_TRUE(flush_allowance);
  EXPECT_LE(*flush_allowance, app::ForceExit::kFlushBound);
  EXPECT_FALSE(window.destroyed());
  engine.open();  // lets the suspended sequence finish before the test ends
}

TEST_F(AppShutdownHandlerTest, AWindowThatCannotBeDestroyedEndsTheProcessAtOnce) {
  build(steps());
  window.script().fail("destroy", "compositor gone");
  ASSERT_TRUE(exit.requestQuit().ok());
  EXPECT_EQ(forced, (std::vector<std::string>{"the window could not be destroyed: compositor gone"}));
  EXPECT_EQ(logging.sink->records.back().level, app::LogLevel::shout);
}

// The quit as the engine link reads it: a quit whose close never came back
// and was abandoned is no quit any more, so the link reconnects again; a
// quit whose shutdown began is one for good, also once AppExit is gone.
TEST(ShellQuitting, AnAbandonedQuitIsWithdrawnAndAStartedShutdownStays) {
  uiruntime::FakeWindowManager window;
  window.ensure_initialized();
  window.show(uiruntime::ShowActivation::activate);
  app::test::RecordedLogging logging;
  app::test::FakeScheduler scheduler;
  app::ShellContainer shell(false);
  shell.window = std::make_unique<app::DesktopWindowService>(window);
  shell.exit = std::make_unique<app::AppExit>(*shell.window, logging.service);
  ASSERT_TRUE(shell.exit->install().ok());
  app::ShellContainer* container = &shell;
  app::test::ManualGate engine;
  app::ShutdownSteps steps{.markInstanceQuitting = {},
                           .closeOverlay = {},
                           .removeTrayIcon = {},
                           .shutDownEngine = [&engine]() -> QCoro::Task<> { co_await engine.wait(); },
                           .stopRemoteControlServer = {},
                           .sendLastEditObservation = {},
                           .endRequestsInFlight = {},
                           .shutDownLogging = {},
                           .disposeApplicationState = [container] { container->dispose(); },
                           .forceExit = [](const std::string&) {}};
  shell.shutdown = std::make_unique<app::AppShutdownHandler>(
      *shell.window, [container] { return container->exit != nullptr && container->exit->state()->isQuitting; },
      std::move(steps), logging.service, scheduler);
  shell.shutdown->install();
  EXPECT_FALSE(shell.quitting());

  // The close the quit sends never comes back as a close request.
  window.set_prevent_close(false);
  ASSERT_TRUE(shell.exit->requestQuit().ok());
  EXPECT_TRUE(shell.quitting());
  shell.exit->abandonQuit(false);
  EXPECT_FALSE(shell.quitting());

  window.set_prevent_close(true);
  ASSERT_TRUE(shell.exit->requestQuit().ok());
  EXPECT_TRUE(shell.quitting());
  engine.open();
  EXPECT_TRUE(window.destroyed());
  EXPECT_EQ(shell.exit, nullptr);
  EXPECT_TRUE(shell.quitting());
}

}  // namespace
