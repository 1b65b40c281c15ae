#include "runner/overlay/overlay_gestures.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/fakes/captured_log.h"

namespace {

using runner::GestureKind;
using runner::GestureStart;
using runner::PixelRect;
using runner::PointerReading;

class ScriptedPointer : public runner::GesturePointer {
 public:
  std::optional<PointerReading> read() override { return now; }
  std::optional<PointerReading> now = PointerReading{500, 500, true};
};

class FakeWindow : public runner::GestureWindow {
 public:
  explicit FakeWindow(PixelRect r) : r_(r) {}
  std::optional<PixelRect> rect() const override {
    if (gone) return std::nullopt;
    return r_;
  }
  PixelRect workArea() const override { return {0, 0, 1920, 1040}; }
  void moveTo(std::int32_t x, std::int32_t y) override { r_ = {x, y, x + r_.width(), y + r_.height()}; }
  void setRect(const PixelRect& r) override { r_ = r; }
  bool gone = false;

 private:
  PixelRect r_;
};

class OverlayGesturesTest : public ::testing::Test {
 protected:
  void moveTo(std::int32_t x, std::int32_t y, bool down = true) {
    pointer_.now = PointerReading{x, y, down};
    gestures_.Tick();
  }
  void release() { moveTo(pointer_.now->x, pointer_.now->y, false); }

  runner::testing::CapturedLog log_;
  ScriptedPointer pointer_;
  int commits_ = 0;
  int card_moves_ = 0;
  runner::OverlayGestures gestures_{pointer_, log_.log(), {[this] { ++commits_; }, [this] { ++card_moves_; }}};
  const std::vector<PixelRect> two_monitors_{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
};

TEST_F(OverlayGesturesTest, APillDragCrossesMonitorsFreelyAndIsPulledBackIntoTheNearest) {
  FakeWindow pill({1500, 500, 1800, 580});
  gestures_.Start({GestureKind::Drag, 0, 0, 0, true, {}, two_monitors_}, &pill);
  ASSERT_TRUE(gestures_.timerActive());
  EXPECT_TRUE(log_.contains("[Overlay] Drag started at mouse(500,500) window(1500,500 300x80)"));
  moveTo(900, 500);
  EXPECT_EQ(pill.rect(), (PixelRect{1900, 500, 2200, 580}));
  // Below the second monitor's bottom: pulled up into it.
  moveTo(1500, 1000);
  EXPECT_EQ(pill.rect(), (PixelRect{2500, 944, 2800, 1024}));
  release();
  EXPECT_FALSE(gestures_.inProgress());
  EXPECT_FALSE(gestures_.timerActive());
  EXPECT_EQ(commits_, 1);
  gestures_.Tick();
  EXPECT_EQ(commits_, 1);
  EXPECT_TRUE(log_.contains("[Overlay] Gesture ended (mouse released)"));
}

TEST_F(OverlayGesturesTest, TheTourCardIsNotClampedAndCommitsNothing) {
  FakeWindow card({1700, 500, 2024, 900});
  gestures_.Start({GestureKind::Drag, 0, 0, 0, false, {}, two_monitors_}, &card);
  moveTo(500, 500);
  EXPECT_EQ(card_moves_, 0);
  moveTo(2000, 2000);
  EXPECT_EQ(card.rect(), (PixelRect{3200, 2000, 3524, 2400}));
  EXPECT_EQ(card_moves_, 1);
  release();
  EXPECT_EQ(commits_, 0);
}

TEST_F(OverlayGesturesTest, ResizesFollowTheEdgesOrTheCentre) {
  FakeWindow symmetric({800, 500, 1100, 600});
  gestures_.Start({GestureKind::Resize, 0, 0, 0, true, {}, {}}, &symmetric);
  EXPECT_TRUE(log_.contains("[Overlay] Resize started"));
  moveTo(490, 495);
  EXPECT_EQ(symmetric.rect(), (PixelRect{790, 495, 1110, 600}));
  release();

  // Both horizontal edges pushed off the left keep no minimum width, only
  // the pixel at the edge the work area holds.
  FakeWindow edges({100, 100, 600, 500});
  gestures_.Start({GestureKind::Resize, 520, 384, 3 | 16, true, {}, {}}, &edges);
  moveTo(-500, 500);
  EXPECT_EQ(edges.rect(), (PixelRect{0, 100, 1, 500}));
  release();
  EXPECT_EQ(commits_, 2);
}

TEST_F(OverlayGesturesTest, OneGestureAtATimeAndEndsWithoutCommitWhenStoppedOrGone) {
  FakeWindow first({100, 100, 400, 180});
  FakeWindow second({1000, 100, 1300, 180});
  gestures_.Start({GestureKind::Drag, 0, 0, 0, true, {}, two_monitors_}, &first);
  gestures_.Start({GestureKind::Drag, 0, 0, 0, true, {}, two_monitors_}, &second);
  EXPECT_EQ(gestures_.target(), &first);
  gestures_.Stop();
  EXPECT_FALSE(gestures_.timerActive());

  gestures_.Start({GestureKind::Drag, 0, 0, 0, true, {}, two_monitors_}, &second);
  second.gone = true;
  moveTo(600, 600);
  EXPECT_FALSE(gestures_.inProgress());
  EXPECT_EQ(commits_, 0);

  pointer_.now.reset();
  gestures_.Start({GestureKind::Drag, 0, 0, 0, true, {}, two_monitors_}, &first);
  EXPECT_FALSE(gestures_.inProgress());
}

}  // namespace
