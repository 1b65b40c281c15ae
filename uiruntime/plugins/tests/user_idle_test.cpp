// The user's idle time as a private X server's screensaver extension keeps
// it: it grows while nothing is typed and starts again at a key press.
#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "uiruntime/plugins/key_press/xtest_key_press.h"
#include "uiruntime/plugins/tests/support/xvfb_server.h"
#include "uiruntime/plugins/user_idle/xcb_user_idle.h"
#include "uiruntime/tests/support/event_wait.h"

namespace uiruntime {
namespace {

using std::chrono::milliseconds;

// The first reading at or above `at_least`, as the event loop turns, for at
// most 30 s; none when it never came.
std::optional<milliseconds> reading_at_least(UserIdleSource& idle, milliseconds at_least) {
  std::optional<milliseconds> now;
  testing::waitUntil([&] {
    now = idle.idle_time();
    return now && *now >= at_least;
  }, std::chrono::seconds(30));
  if (now && *now >= at_least) return now;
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
