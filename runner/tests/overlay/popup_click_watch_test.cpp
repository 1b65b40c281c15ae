#include "runner/overlay/popup_click_watch.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "runner/tests/fakes/captured_log.h"

namespace {

using runner::PixelRect;

TEST(PopupClickWatchTest, WatchedButtonsOutsideTheContentBoxAreOutsideClicks) {
  const PixelRect content{100, 100, 400, 180};
  struct Case {
    std::uint32_t button;
    std::int32_t x, y;
    bool outside;
  };
  const Case cases[] = {
      {1, 50, 120, true},   {3, 400, 120, true},  {2, 150, 180, true}, {8, 150, 99, true}, {9, 399, 179, false},
      {1, 100, 100, false}, {4, 50, 50, false},   {5, 50, 50, false},  {10, 50, 50, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner::IsOutsidePopupClick(c.button, c.x, c.y, content), c.outside)
        << c.button << " at " << c.x << "," << c.y;
  }
  EXPECT_TRUE(runner::IsOutsidePopupClick(1, 150, 150, std::nullopt));
}

TEST(PopupClickWatchTest, WithoutADisplayTheHookFailsAndCloseIsQuiet) {
  runner::testing::CapturedLog log;
  runner::PopupClickWatch watch(log.log(), [] { return std::optional<PixelRect>(); }, [] {});
  const QByteArray display = qgetenv("DISPLAY");
  qputenv("DISPLAY", ":2147483");
  watch.SetPopupMouseHook(true);
  if (display.isEmpty()) {
    qunsetenv("DISPLAY");
  } else {
    qputenv("DISPLAY", display);
  }
  EXPECT_FALSE(watch.installed());
  EXPECT_TRUE(log.contains("[Overlay] Popup mouse hook failed"));
  watch.SetPopupMouseHook(false);
  EXPECT_FALSE(log.contains("[Overlay] Popup mouse hook removed"));
}

}  // namespace
