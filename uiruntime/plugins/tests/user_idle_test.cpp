// The user's idle time as a private X server's screensaver extension keeps
// it: it grows while nothing is typed and starts again at a key press.
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "uiruntime/plugins/key_press/xtest_key_press.h"
#include "uiruntime/plugins/tests/support/xvfb_server.h"
#include "uiruntime/plugins/user_idle/xcb_user_idle.h"

namespace uiruntime {
namespace {

using std::chrono::milliseconds;

// The first reading at or above `at_least`, looked at every 20 ms for at
// most 30 s; none when it never came.
std::optional<milliseconds> reading_at_least(UserIdleSource& idle, milliseconds at_least) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::optional<milliseconds> now = idle.idle_time();
    if (now && *now >= at_least) return now;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return std::nullopt;
}

TEST(XcbUserIdleTest, TheIdleTimeGrowsUntilAKeyIsPressedAndThenStartsAgain) {
  test::XvfbServer server;
  XcbUserIdle idle(server.display_name());
  const std::optional<milliseconds> before = reading_at_least(idle, milliseconds(1000));
  ASSERT_TRUE(before.has_value());
  XTestKeyPressSimulator keys(server.display_name());
  ASSERT_TRUE(keys.press({0x10, false, false, false}));
  const std::optional<milliseconds> after = idle.idle_time();
  ASSERT_TRUE(after.has_value());
  EXPECT_LT(*after, *before);
}

TEST(XcbUserIdleTest, NoDisplayGivesNoReading) {
  XcbUserIdle idle(":65000");
  EXPECT_EQ(idle.idle_time(), std::nullopt);
  // Asked again, it tries again and still finds none.
  EXPECT_EQ(idle.idle_time(), std::nullopt);
}

}  // namespace
}  // namespace uiruntime
