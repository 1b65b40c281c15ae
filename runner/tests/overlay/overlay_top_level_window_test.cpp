#include "runner/overlay/overlay_top_level_window.h"

#include <QRegion>

#include <gtest/gtest.h>

#include "uiruntime/tests/support/event_wait.h"

namespace {

using runner::PixelRect;

TEST(OverlayTopLevelWindowTest, AFramelessTopToolWindowThatTakesNoFocusOnATransparentSurface) {
  runner::OverlayTopLevelWindow window;
  const Qt::WindowFlags flags = window.flags();
  EXPECT_TRUE(flags.testFlag(Qt::Tool));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_EQ(window.format().alphaBufferSize(), 8);
  EXPECT_EQ(window.color(), QColor(Qt::transparent));

  window.configure({120, 140, 440, 260}, true);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return window.isExposed() || window.isVisible(); }));
  EXPECT_TRUE(window.visible());
  EXPECT_EQ(window.rect(), (PixelRect{120, 140, 440, 260}));
  window.moveTo(300, 200);
  EXPECT_EQ(window.rect(), (PixelRect{300, 200, 620, 320}));

  window.setAcceptsFocus(true);
  EXPECT_FALSE(window.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  window.setAcceptsFocus(false);
  EXPECT_TRUE(window.flags().testFlag(Qt::WindowDoesNotAcceptFocus));

  window.setAlpha(127);
  EXPECT_NEAR(window.opacity(), 127 / 255.0, 1e-3);
}

TEST(OverlayTopLevelWindowTest, TheTransferClipIsTheRoundedContentBoxOrNone) {
  runner::OverlayTopLevelWindow window;
  window.configure({0, 0, 320, 120}, false);
  window.setTransferClip(runner::TransferClip(320, 120, {10, 10, 10, 10}, 96));
  const QRegion mask = window.mask();
  EXPECT_TRUE(mask.contains(QPoint(160, 60)));
  EXPECT_TRUE(mask.contains(QPoint(10 + 12, 10)));
  // Outside the box, and the box's rounded-off corner.
  EXPECT_FALSE(mask.contains(QPoint(5, 60)));
  EXPECT_FALSE(mask.contains(QPoint(10, 10)));
  EXPECT_FALSE(mask.contains(QPoint(309, 109)));
  // Insets larger than the window: no clip at all, never an empty one.
  window.setTransferClip(runner::TransferClip(320, 120, {400, 0, 0, 0}, 96));
  EXPECT_TRUE(window.mask().isEmpty());
}

}  // namespace
