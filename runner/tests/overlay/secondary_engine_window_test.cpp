#include "runner/overlay/secondary_engine_window.h"

#include <gtest/gtest.h>

#include "runner/module/app_module.h"
#include "runner/tests/fakes/captured_log.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

TEST(SecondaryEngineWindowTest, TheOverlayAndTourCardEnginesRunInTheirOwnWindows) {
  std::string error;
  const auto module = runner::AppModule::load(RUNNER_APP_MODULE, error);
  ASSERT_NE(module, nullptr) << error;
  runner::testing::CapturedLog log;
  struct Case {
    runner::SecondaryEngineKind kind;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {{runner::OverlayEngineKind(), {"--overlay"}}, {runner::TourCardEngineKind(), {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind.engine_name);
    auto made = runner::SecondaryEngineWindow::create(c.kind, *module, {100, 100, 420, 220}, true, log.log());
    ASSERT_NE(made, nullptr) << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_EQ(made->engine().name(), c.kind.engine_name);
    EXPECT_EQ(made->engine().arguments(), c.arguments);
    EXPECT_TRUE(made->window().visible());
    EXPECT_TRUE(made->window().flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(made->control().isConnected());
  }
}

}  // namespace
