// The home screen's teardown in the program's composition: the main
// window's close request of a quit switches the dictation's native
// placeholder navigation off on the desktop program, once; a close that
// hides the window to the tray switches nothing. Over the real registry,
// window service and AppExit, and the program's dictation world typing
// through the fake desktop program.
#include "app/shell/home/main_app_shell.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dictation/dictation_world.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/shell/window/app_exit.h"
#include "app/shell/window/app_window_service.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/shell/support/fake_link_dictation.h"
#include "app/tests/shell/support/registration_world.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::waitUntil;

class HomeScreenTeardownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(world.registerAll(), nullptr);
    window.ensure_initialized();
    window.show(uiruntime::ShowActivation::activate);
    ASSERT_TRUE(exit.install().ok());
    exit.enableCloseToTray();
    shell = std::make_unique<MainAppShell>(
        world.registry.get<SecureStorage>(), world.registry.get<LoggingService>(), world.scheduler,
        std::function<void()>{}, [this](StoredLogin& login, DictionaryControllerFeeds dictionary) {
          return std::make_unique<DictationWorld>(DictationWorldDeps{
              .client = link.client,
              .clock = link.clock,
              .currentSttMode = link.mode,
              .logger = link.logger,
              .logging = logging.service,
              .automation = automation,
              .transcript = link.transcript,
              .hasStoredLogin = [&login] { return login.hasStoredLogin(); },
              .dictionary = std::move(dictionary),
          });
        });
    shell->provideHomeScreenTeardown(windows, [this] { return exit.state()->isQuitting; }, world.tasks);
  }
  void TearDown() override {
    shell.reset();
    EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; })) << "a task never ended";
  }

  // The switches the desktop program was sent, in order.
  std::vector<std::string> switches() const {
    std::vector<std::string> out;
    for (const FakeUiAutomationHost::Call& call : host.calls) {
      if (call.method != "setMacroMode" && call.method != "setTabInterceptActive") continue;
      const uiruntime::ChannelMap* arguments = call.arguments.map();
      const uiruntime::ChannelValue* active = arguments != nullptr ? arguments->find("active") : nullptr;
      const bool on = active != nullptr && *active == uiruntime::ChannelValue(true);
      out.push_back(call.method + (on ? " on" : " off"));
    }
    return out;
  }

  RegistrationWorld world;
  FakeLinkDictation link;
  RecordedLogging logging;
  FakeField field{U"Knee "};
  FakeUiAutomationHost host{field};
  std::shared_ptr<TextDatasource> desktop = std::make_shared<LocalTextDatasource>(host.invoke());
  TextAutomation automation{[this] { return desktop; }, logging.service};
  uiruntime::FakeWindowManager window;
  DesktopWindowService windows{window};
  AppExit exit{windows, logging.service};
  std::unique_ptr<MainAppShell> shell;
};

TEST_F(HomeScreenTeardownTest, TheQuitsCloseSwitchesNavigationOffOnceAndATrayCloseNothing) {
  window.press_close_button();
  uiruntime::testing::drainEvents();
  EXPECT_TRUE(switches().empty()) << "a close to the tray switched navigation off";

  ASSERT_TRUE(exit.requestQuit().ok());
  const std::vector<std::string> off{"setMacroMode off", "setTabInterceptActive off"};
  ASSERT_TRUE(waitUntil([&] { return switches() == off; })) << switches().size();
  EXPECT_EQ(logging.messages("Placeholder", LogLevel::info).back(),
            "Deactivating native tab interception (reason=home_screen_close)");

  // The quit's close sent again switches nothing more.
  ASSERT_TRUE(exit.requestQuit().ok());
  uiruntime::testing::drainEvents();
  EXPECT_EQ(switches(), off);
}

}  // namespace
}  // namespace app::test
