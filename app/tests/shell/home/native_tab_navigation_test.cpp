// A field-navigation key the desktop program intercepted, in the program's
// composition: the signed-in shell with its hotkey orchestrator over the
// real registry, the desktop program's "com.ovelin/ui_automation" answered
// by the scripted host over one field. The key first asks whether the
// document holds placeholders: without any it reaches the field as the
// Tab it was, with interception switched off; with one ahead the Tab
// selects it. A direction the module does not know moves forward.
#include "app/shell/home/main_app_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/time/detached_tasks.h"
#include "app/shell/focus/focus_handlers.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/shell/support/fake_link_dictation.h"
#include "app/tests/shell/support/registration_world.h"
#include "uiruntime/channel/channel_args.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::waitUntil;

class NativeTabNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The desktop program answers the module's calls as its field does.
    automation.setMethodCallHandler([this](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      auto answer = std::make_shared<uiruntime::MethodReply>(std::move(reply));
      hostTasks.spawn([this, call = std::move(call), answer]() -> QCoro::Task<> {
        const ChannelInvoke invoke = host.invoke();
        const std::optional<uiruntime::MethodResult> result = co_await invoke(call.method, call.arguments);
        answer->send(result ? *result : uiruntime::MethodResult::notImplemented());
      });
    });
    world.hostMessenger = &messenger;
    world.useBackend(server.baseUrl());
    world.globalHotkeys = hotkeys;
    ASSERT_EQ(world.registerAll(), nullptr);
    shell = link.shell(world);
    shell->provideHotkeyOrchestrator(world.registry, nullptr, world.scheduler, world.tasks);
    world.registry.get<InAppDareduziv>().install();
    SecureStorage& secure = world.registry.get<SecureStorage>();
    secure.write("jwt_token", "user-token");
    secure.write("tarvik_account_id", "42");
    shell->models().appRouter().go("/");
    ASSERT_TRUE(waitUntil([&] { return !hotkeys->registered().empty(); })) << "the orchestrator registered nothing";
  }
  void TearDown() override {
    shell.reset();
    waitUntil([&] { return world.tasks.running() == 0 && hostTasks.running() == 0; });
  }

  // The desktop program reports an intercepted key; true once the module
  // answered it.
  void pressIntercepted(const std::string& direction) {
    answered = false;
    uiruntime::ChannelValue arguments(uiruntime::ChannelMap{{"direction", direction}});
    hostTasks.spawn([this, arguments]() -> QCoro::Task<> {
      co_await automation.invoke("onMacroTabNavigation", arguments);
      answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; })) << "the module never answered the key";
  }
  // Lets the navigation's turns of the event loop run until `done`.
  bool runUntil(const std::function<bool()>& done) {
    for (int turn = 0; turn < 2000; ++turn) {
      world.scheduler.advance(std::chrono::milliseconds(0));
      uiruntime::testing::drainEvents();
      if (done()) return true;
    }
    return false;
  }
  std::vector<bool> interceptSwitches() const {
    std::vector<bool> out;
    for (const auto& call : host.callsOf("setTabInterceptActive")) {
      out.push_back(uiruntime::ReadMapBool(uiruntime::ArgumentMap(call.arguments), "active"));
    }
    return out;
  }
  bool logged(const std::string& line) {
    for (const LogRecord& record : world.log.records()) {
      if (record.message == line) return true;
    }
    return false;
  }

  FakeField field;
  FakeUiAutomationHost host{field};
  bool answered = false;
  ScriptedHttpServer server;
  RegistrationWorld world;
  std::shared_ptr<uiruntime::FakeGlobalHotkeys> hotkeys = std::make_shared<uiruntime::FakeGlobalHotkeys>();
  FakeLinkDictation link;
  // The desktop program's channels close before the world goes: the calls
  // still in flight settle while what they resume into is there.
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel automation{messenger, uiruntime::MessengerSide::Host, "com.ovelin/ui_automation"};
  DetachedTasks hostTasks;
  std::unique_ptr<MainAppShell> shell;
};

// No placeholder anywhere in the note: the Tab goes to the application
// once, pressed again by the module, and interception is switched off.
TEST_F(NativeTabNavigationTest, WithoutPlaceholdersTheTabReachesTheFieldAndInterceptionGoesOff) {
  field.reset(U"Patient seen today, stable.", 10);
  pressIntercepted("next");
  ASSERT_TRUE(runUntil([&] { return !host.callsOf("simulateKeyPress").empty(); })) << "the Tab was swallowed";
  const auto presses = host.callsOf("simulateKeyPress");
  ASSERT_EQ(presses.size(), 1u);
  const uiruntime::ChannelMap* key = uiruntime::ArgumentMap(presses[0].arguments);
  EXPECT_EQ(uiruntime::ReadMapInt(key, "vkCode", 0), 9);
  EXPECT_FALSE(uiruntime::ReadMapBool(key, "shift"));
  EXPECT_EQ(interceptSwitches(), std::vector<bool>{false});
  EXPECT_TRUE(logged("No placeholders detected; passing Tab through (source=native_tab direction=forward)"));
  EXPECT_TRUE(runUntil([&] { return logged("Tab pass-through succeeded (source=native_tab direction=forward)"); }));
  EXPECT_EQ(field.text(), U"Patient seen today, stable.");
}

// A direction other than "previous", a case difference included, moves
// forward; the log names the direction as it came.
TEST_F(NativeTabNavigationTest, ADirectionOtherThanPreviousMovesForwardAndIsLoggedAsReceived) {
  field.reset(U"Patient seen today, stable.", 10);
  pressIntercepted("Previous");
  EXPECT_TRUE(logged("Tab navigation received from native_tab: Previous"));
  ASSERT_TRUE(runUntil([&] { return !host.callsOf("simulateKeyPress").empty(); })) << "the Tab was swallowed";
  const auto presses = host.callsOf("simulateKeyPress");
  const uiruntime::ChannelMap* key = uiruntime::ArgumentMap(presses[0].arguments);
  EXPECT_EQ(uiruntime::ReadMapInt(key, "vkCode", 0), 9);
  EXPECT_FALSE(uiruntime::ReadMapBool(key, "shift"));
}

// A placeholder ahead of the caret: the Tab selects it and no key reaches
// the application.
TEST_F(NativeTabNavigationTest, WithAPlaceholderAheadTheTabSelectsIt) {
  field.reset(U"BP [value] mmHg", 0);
  pressIntercepted("next");
  ASSERT_TRUE(runUntil([&] { return field.selectionStart() == 3 && field.selectionEnd() == 10; }))
      << "selection " << field.selectionStart() << "-" << field.selectionEnd();
  EXPECT_TRUE(host.callsOf("simulateKeyPress").empty());
}

}  // namespace
}  // namespace app::test
