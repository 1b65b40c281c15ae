// The test-mode close hook under the quit handshake: the closes it was
// asked to drop are swallowed and counted, the next one reaches the window.
#include "app/shell/test_mode/close_drop_hook.h"

#include <gtest/gtest.h>

#include "app/core/logging/logging_service.h"
#include "app/shell/window/app_exit.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"

namespace app {
namespace {

TEST(CloseDropHookTest, DroppedClosesAreSwallowedUntilTheQuitSendsOneMore) {
  uiruntime::FakeWindowManager window;
  window.ensure_initialized();
  window.show(uiruntime::ShowActivation::activate);
  test::RecordedLogging logging;
  DesktopWindowService service(window);
  CloseDropHook hook(service);
  AppExit exit(hook, logging.service);
  ASSERT_TRUE(exit.install().ok());
  int closes = 0;
  service.listenToCloseRequests([&] { ++closes; });

  EXPECT_EQ(dropNextClose(&hook).value(), 0);
  EXPECT_EQ(dropNextClose(&hook).value(), 0);
  ASSERT_TRUE(exit.requestQuit().ok());
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(exit.state()->isQuitting);
  ASSERT_TRUE(exit.requestQuit().ok());
  EXPECT_EQ(hook.droppedCloseRequests(), 2);
  EXPECT_EQ(closes, 0);
  ASSERT_TRUE(exit.requestQuit().ok());
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(hook.droppedCloseRequests(), 2);
  EXPECT_EQ(dropNextClose(&hook).value(), 2);
}

TEST(CloseDropHookTest, WithoutTheHookNoCloseCanBeDropped) {
  const Outcome<std::int64_t> refused = dropNextClose(nullptr);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().code(), "conflict");
  EXPECT_EQ(toUtf8(refused.failure().message()), "close_not_droppable");
}

}  // namespace
}  // namespace app
