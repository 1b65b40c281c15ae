/*
 * Checks when the placement coordinator moves the overlay window and what it sends. The fixture
 * plays the surrounding program: callbacks supply the current view and insets, the next frame
 * comes at once, and moves are recorded with the fake clock's time. A test sets placements,
 * changes the view or insets, notifies the coordinator and advances the clock.
 */
#include "app/overlay/view/overlay_placement_coordinator.h"

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"

namespace {

using namespace std::chrono_literals;
using uiruntime::ChannelValue;

struct Coordinator : ::testing::Test {
  Coordinator()
      : coordinator(app::PlacementCoordinatorDeps{
            .scheduler = clock,
            .actions = [this](std::string method, ChannelValue arguments)
                -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
              moves.push_back({method, arguments, clock.now()});
              co_return uiruntime::MethodResult::success();
            },
            .currentView = [this] { return view; },
            .insets = [this] { return insets; },
            .nextFrame = []() -> QCoro::Task<> { co_return; },
        }) {}

  static app::OverlayPlacement placement(app::OverlayAnchor anchor) {
    return app::OverlayPlacement(
        {.anchor = anchor, .dx = 0.0, .dy = 36.0, .width = 520.0, .height = 384.0, .monitorId = std::nullopt});
  }
  // The view must change before the notification, because the coordinator reads it through the
  // currentView callback.
  void switchTo(app::OverlayView next) {
    view = next;
    coordinator.onStateChanged();
  }
  struct Move {
    std::string method;
    ChannelValue arguments;
    std::chrono::milliseconds at;
  };

  app::test::FakeScheduler clock;
  app::OverlayView view = app::OverlayView::pill;
  app::OverlayContentInsets insets{{.left = 170, .top = 332, .right = 170, .bottom = 16}};
  std::vector<Move> moves;
  // Declared last because members are built in this order: the constructor takes the clock, and
  // its callbacks use the members above. It is also destroyed first, while those are still alive.
  app::OverlayPlacementCoordinator coordinator;
};

TEST_F(Coordinator, SwitchesWaitShortForThePadAndLongerForThePill) {
  coordinator.setPlacements(placement(app::OverlayAnchor::bottom), placement(app::OverlayAnchor::right));
  EXPECT_TRUE(moves.empty());  // the pill placement is taken as applied
  struct Row {
    app::OverlayView to;
    bool fast;
    std::chrono::milliseconds after;
  };
  // The rows build on each other, each switching away from the view before it. The pad waits 60 ms
  // and the pill 400 ms, unless a fast return was marked just before the switch.
  for (const Row row : {Row{app::OverlayView::scratchpad, false, 60ms}, Row{app::OverlayView::pill, false, 400ms},
                        Row{app::OverlayView::scratchpad, false, 60ms}, Row{app::OverlayView::pill, true, 60ms}}) {
    moves.clear();
    const auto start = clock.now();
    if (row.fast) coordinator.markFastPillReturn();
    switchTo(row.to);
    clock.advance(row.after - 1ms);
    EXPECT_TRUE(moves.empty());
    clock.advance(1ms);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].at - start, row.after);
    EXPECT_EQ(*moves[0].arguments.map()->find("view"),
              ChannelValue(row.to == app::OverlayView::pill ? "pill" : "scratchpad"));
  }
}

TEST_F(Coordinator, TwoQuickSwitchesMoveTheWindowOnce) {
  coordinator.setPlacements(placement(app::OverlayAnchor::bottom), placement(app::OverlayAnchor::right));
  switchTo(app::OverlayView::scratchpad);
  // 30 ms is shorter than either wait, so each switch replaces the pending move. The last switch
  // comes at 60 ms and its move goes to the pad's right anchor.
  clock.advance(30ms);
  switchTo(app::OverlayView::pill);
  clock.advance(30ms);
  switchTo(app::OverlayView::scratchpad);
  clock.advance(1s);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(*moves[0].arguments.map()->find("anchor"), ChannelValue("right"));
  EXPECT_FALSE(coordinator.running());
}

TEST_F(Coordinator, NewInsetsMoveTheWindowEvenInItsPlace) {
  coordinator.setPlacements(placement(app::OverlayAnchor::bottom), std::nullopt);
  insets = app::OverlayContentInsets({.left = 100, .top = 300, .right = 100, .bottom = 16});
  coordinator.onInsetsChanged();
  // The clock has not moved: new insets are sent at once, although the placement is unchanged.
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].method, "setOverlayPosition");
  EXPECT_EQ(*moves[0].arguments.map()->find("insets")->map()->find("left"), ChannelValue(100.0));
  // Nothing new: nothing sent.
  coordinator.onStateChanged();
  EXPECT_EQ(moves.size(), 1u);
}

}  // namespace
