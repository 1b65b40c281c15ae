// The Qt child launcher: a start is settled before the event loop turns,
// so a window closed early leaves no start waiting on a notice that never
// comes; and a child that cannot start names why.
#include <gtest/gtest.h>

#include "app/engine_link/engine_child.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using uiruntime::testing::awaitTask;

struct LaunchCase {
  const char* name;
  const char* executable;
  bool runs;
};

class QtEngineChildLauncherTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(QtEngineChildLauncherTest, TheStartIsSettledWithoutTheEventLoop) {
  const LaunchCase& c = GetParam();
  QtEngineChildLauncher launcher;
  EngineLaunchSpec spec{c.executable, {"30"}, "/"};
  auto task = launcher.start(spec, currentProcessEnvironment(), {});
  ASSERT_TRUE(task.isReady());
  const auto started = awaitTask(std::move(task));
  ASSERT_TRUE(started);
  if (c.runs) {
    const auto* child = std::get_if<std::shared_ptr<EngineChild>>(&*started);
    ASSERT_TRUE(child != nullptr);
    EXPECT_GT((*child)->pid(), 0);
    EXPECT_EQ((*child)->exitCode(), std::nullopt);
  } else {
    const auto* error = std::get_if<std::string>(&*started);
    ASSERT_TRUE(error != nullptr);
    EXPECT_FALSE(error->empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Launches, QtEngineChildLauncherTest,
                         ::testing::Values(LaunchCase{"Runs", "/bin/sleep", true},
                                           LaunchCase{"Missing", "/nonexistent/corvane", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
