#include "runner/overlay/overlay_top_level_window.h"

#include <QRegion>

#include <cmath>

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

// The shape holds only the pixels a rounded box covers (nearly) whole: on a
// desktop without a compositor a pixel the box's antialiased corner covers
// in part shows darkened, a dark dot on the corner. Every pixel of each
// corner square is in the shape when its middle lies within r - 0.5 of the
// corner's centre and out of it beyond r - 0.4; the sides between the
// corners are whole.
TEST(OverlayTopLevelWindowTest, ARoundedBoxsShapeHoldsNoPixelItsCornerCoversInPart) {
  runner::OverlayTopLevelWindow window;
  window.configure({0, 0, 400, 200}, false);
  for (const int radius : {16, 12, 8, 18}) {
    SCOPED_TRACE(radius);
    const QRect box(20, 30, 300, 2 * radius + 40);
    window.setDrawnShape({{{box.left(), box.top(), box.right() + 1, box.bottom() + 1}, 2 * radius}});
    const QRegion mask = window.mask();
    const double r = radius;
    // A pixel's distance from the centre of its corner's arc (0 on the
    // sides and in the middle).
    const auto fromArc = [&](int x, int y) {
      const double cx = x < box.left() + radius    ? box.left() + r
                        : x > box.right() - radius ? box.right() + 1 - r
                                                   : x + 0.5;
      const double cy = y < box.top() + radius      ? box.top() + r
                        : y > box.bottom() - radius ? box.bottom() + 1 - r
                                                    : y + 0.5;
      return std::hypot(x + 0.5 - cx, y + 0.5 - cy);
    };
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        const double d = fromArc(x, y);
        if (d <= r - 0.5) {
          EXPECT_TRUE(mask.contains(QPoint(x, y))) << x << "," << y << " lies " << d << " from its arc's centre";
        } else if (d > r - 0.4) {
          EXPECT_FALSE(mask.contains(QPoint(x, y))) << x << "," << y << " lies " << d << " from its arc's centre";
        }
      }
    }
    EXPECT_FALSE(mask.contains(QPoint(box.left() - 1, box.center().y())));
    EXPECT_FALSE(mask.contains(QPoint(box.center().x(), box.bottom() + 1)));
  }
}

}  // namespace
