#include "runner/overlay/overlay_windows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <QRegion>

#include <gtest/gtest.h>

#include "runner/module/app_module.h"
#include "runner/overlay/overlay_action_handler.h"
#include "runner/overlay/overlay_monitors.h"
#include "runner/overlay/overlay_relay.h"
#include "runner/session/session_lock.h"
#include "runner/tests/fakes/captured_log.h"
#include "uiruntime/channel/channel_args.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/tasks/ui_task_queue.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using runner::PixelRect;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodCall;
using uiruntime::MethodResult;

class ScriptedPointer : public runner::GesturePointer {
 public:
  std::optional<runner::PointerReading> read() override { return now; }
  runner::PointerReading now{500, 500, true};
};

class RecordingTarget : public runner::FocusReturnTarget {
 public:
  void save() override { calls.emplace_back("save"); }
  void restore(bool prefer_focus_child) override {
    calls.emplace_back(prefer_focus_child ? "restore focus child" : "restore");
  }
  void returnFromOverlay(bool restore_target) override {
    calls.emplace_back(restore_target ? "return from overlay" : "stay on overlay");
  }
  std::vector<std::string> calls;
};

// The overlay's windows over the test module's engines: the main engine's
// side of its overlay channel and the overlay engine's control channel
// record what reaches them; the test calls as the overlay engine on its
// actions channel.
class OverlayWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = runner::AppModule::load(RUNNER_OVERLAY_TEST_MODULE, error);
    ASSERT_NE(module_, nullptr) << error;
    tasks_.attachWindow();
    handler_.setMainChannel(&host_.channel());
    main_side_.setMethodCallHandler([this](MethodCall call, uiruntime::MethodReply reply) {
      to_main_.push_back(std::move(call));
      reply.send(MethodResult::success());
    });
    windows_ = std::make_unique<runner::OverlayWindows>(
        state_, *module_, lock_, log_.log(), runner::OverlayWindowLinks{handler_, tasks_, pointer_, target_});
    host_.setWindowCalls(windows_.get());
    monitor_ = runner::ListMonitors().front();
  }
  void TearDown() override {
    host_.setWindowCalls(nullptr);
    windows_.reset();
  }

  std::optional<MethodResult> call(const char* method, ChannelMap arguments = {}) {
    auto answer = uiruntime::testing::awaitTask(main_side_.invoke(method, ChannelValue(std::move(arguments))));
    if (!answer) return std::nullopt;
    return *answer;
  }

  // Creates the overlay and takes over its engine's two channels.
  void create(ChannelMap arguments) {
    ASSERT_EQ(call("createOverlayEngine", std::move(arguments)), MethodResult::success());
    ASSERT_NE(windows_->overlay(), nullptr);
    uiruntime::Messenger& messenger = windows_->overlay()->engine().messenger();
    control_ = std::make_unique<uiruntime::MethodChannel>(messenger, uiruntime::MessengerSide::Engine,
                                                          runner::kOverlayControlChannel);
    control_->setMethodCallHandler([this](MethodCall received, uiruntime::MethodReply reply) {
      to_overlay_.push_back(std::move(received));
      reply.send(MethodResult::success());
    });
    actions_ = std::make_unique<uiruntime::MethodChannel>(messenger, uiruntime::MessengerSide::Engine,
                                                          "com.lumora/overlay_actions");
  }

  std::optional<MethodResult> action(const char* method, ChannelValue arguments = ChannelValue(ChannelMap{})) {
    auto answer = uiruntime::testing::awaitTask(actions_->invoke(method, std::move(arguments)));
    if (!answer) return std::nullopt;
    return *answer;
  }

  runner::OverlayTopLevelWindow& window() { return windows_->overlay()->window(); }
  std::size_t calls_to_overlay(const std::string& method) const {
    return static_cast<std::size_t>(std::count_if(to_overlay_.begin(), to_overlay_.end(),
                                                  [&](const MethodCall& c) { return c.method == method; }));
  }

  runner::testing::CapturedLog log_;
  runner::SessionLockTracker lock_{log_.log()};
  std::unique_ptr<runner::AppModule> module_;
  runner::OverlayHostState state_;
  std::atomic<bool> main_teardown_{false};
  uiruntime::UiTaskQueue tasks_{main_teardown_, [](const char*) {}};
  runner::OverlayActionHandler handler_{tasks_, main_teardown_, state_.tearing_down, log_.log()};
  ScriptedPointer pointer_;
  RecordingTarget target_;
  uiruntime::Messenger main_;
  runner::OverlayHostChannel host_{main_, state_};
  uiruntime::MethodChannel main_side_{main_, uiruntime::MessengerSide::Engine, runner::kNativeOverlayHostChannel};
  std::unique_ptr<runner::OverlayWindows> windows_;
  std::unique_ptr<uiruntime::MethodChannel> control_;
  std::unique_ptr<uiruntime::MethodChannel> actions_;
  std::vector<MethodCall> to_main_;
  std::vector<MethodCall> to_overlay_;
  runner::MonitorRecord monitor_;
};

// Activation is the window system's: the offscreen platform activates what
// it shows, so it is checked on the test desktop, not here.
TEST_F(OverlayWindowsTest, CreateMakesOneEngineAndShowsItMovesItAndCloseEndsIt) {
  create({{"x", 40.0}, {"y", 50.0}, {"width", 320.0}, {"height", 100.0}});
  runner::SecondaryEngineWindow* first = windows_->overlay();
  EXPECT_EQ(first->engine().name(), "overlay");
  EXPECT_TRUE(first->window().visible());
  EXPECT_EQ(first->window().rect(), (PixelRect{40, 50, 360, 150}));
  EXPECT_EQ(state_.control, &first->control());
  EXPECT_NE(state_.host_window.load(), 0u);

  // A second create only moves and shows the same window.
  EXPECT_EQ(call("createOverlayEngine", {{"x", 60.0}, {"y", 70.0}, {"width", 320.0}, {"height", 100.0}}),
            MethodResult::success());
  EXPECT_EQ(windows_->overlay(), first);
  EXPECT_EQ(first->window().rect(), (PixelRect{60, 70, 380, 170}));

  // The show and the hide name the host window in their lines.
  char host[32];
  std::snprintf(host, sizeof host, "host=%p", reinterpret_cast<void*>(static_cast<std::uintptr_t>(state_.host_window.load())));
  EXPECT_EQ(call("showOverlay"), MethodResult::success());
  EXPECT_TRUE(log_.contains(std::string("[Overlay] showOverlay ") + host + " showNow=1"));
  EXPECT_EQ(call("hideOverlay"), MethodResult::success());
  EXPECT_FALSE(first->window().visible());
  EXPECT_TRUE(log_.contains(std::string("[Overlay] hideOverlay ") + host));
  // The creation and the close name the same window.
  const std::string window_id = host + 5;
  EXPECT_TRUE(log_.contains("[Overlay] Skein HWND: " + window_id));
  EXPECT_TRUE(log_.contains("[Overlay] ConfigureOverlayTopLevelWindow: hwnd=" + window_id + " pos=(40,50) size=320x100"));
  // The host window's events are followed by the messages they stand for.
  EXPECT_TRUE(log_.contains("[Overlay] WndProc hwnd=" + window_id +
                            " msg=WM_SHOWWINDOW(0x0018) wp=0x0000000000000001 lp=0x0000000000000000 " + host +
                            " controller=0x"));
  EXPECT_TRUE(log_.contains("[Overlay] WndProc hwnd=" + window_id +
                            " msg=WM_SHOWWINDOW(0x0018) wp=0x0000000000000000 lp=0x0000000000000000 " + host));
  EXPECT_FALSE(log_.contains("tearingDown=1"));
  EXPECT_EQ(call("closeOverlay"), MethodResult::success());
  EXPECT_TRUE(log_.contains("[Overlay] DestroyOverlayHostWindow reason=closeOverlay " + std::string(host) +
                            " skein=" + window_id + " controller=0x"));
  const std::string destroy_begin = "[Overlay] DestroyBegin hwnd=" + window_id +
                                    " msg=WM_DESTROY(0x0002) wp=0x0000000000000000 lp=0x0000000000000000 " + host +
                                    " controller=0x";
  const std::vector<std::string> lines = log_.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.starts_with(destroy_begin) && line.ends_with(" tearingDown=1");
  }));
  EXPECT_EQ(windows_->overlay(), nullptr);
  EXPECT_EQ(state_.control, nullptr);
  EXPECT_EQ(state_.host_window.load(), 0u);
  // Pushes after the close are answered and dropped.
  EXPECT_EQ(call("updateOverlayAmplitude", {{"amplitude", 0.5}}), MethodResult::success());
}

// A move with sizes and positions far outside any screen, or negative,
// reaches the window as it is; the overlay stays usable.
TEST_F(OverlayWindowsTest, AMoveFarOutsideTheScreenReachesTheWindowAsItIs) {
  create({{"x", 40.0}, {"y", 50.0}, {"width", 320.0}, {"height", 100.0}});
  runner::OverlayTopLevelWindow& host = windows_->overlay()->window();
  struct Case {
    ChannelMap move;
    std::optional<PixelRect> rect;
  };
  const Case cases[] = {
      {{{"x", -50000.0}, {"y", 40000.0}, {"width", 40000.0}, {"height", 120.0}}, PixelRect{-50000, 40000, -10000, 40120}},
      {{{"x", 2147483000.0}, {"y", 10.0}, {"width", 2147483000.0}, {"height", 2000.0}},
       PixelRect{2147483000, 10, std::numeric_limits<std::int32_t>::max(), 2010}},
      // INT32_MIN for both positions, a negative width and no height.
      {{{"x", 1e300}, {"y", std::numeric_limits<double>::quiet_NaN()}, {"width", -5.0}, {"height", 0.0}}, std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(call("moveOverlay", c.move), MethodResult::success());
    if (c.rect) {
      EXPECT_EQ(host.rect(), c.rect);
    }
    ASSERT_EQ(call("updateOverlayAmplitude", {{"amplitude", 0.5}}), MethodResult::success());
  }
  ASSERT_EQ(call("moveOverlay", {{"x", 60.0}, {"y", 70.0}, {"width", 320.0}, {"height", 100.0}}),
            MethodResult::success());
  EXPECT_EQ(host.rect(), (PixelRect{60, 70, 380, 170}));
}

TEST_F(OverlayWindowsTest, ACreateWhileLockedWaitsHiddenForTheUnlock) {
  lock_.SetSessionLocked(true);
  EXPECT_EQ(call("createOverlayEngine", {{"width", 320.0}, {"height", 100.0}}), MethodResult::success());
  ASSERT_NE(windows_->overlay(), nullptr);
  EXPECT_FALSE(windows_->overlay()->window().visible());
  lock_.SetSessionLocked(false);
  EXPECT_TRUE(windows_->overlay()->window().visible());
}

TEST_F(OverlayWindowsTest, OpacityIsTheAlphaHeldToItsRange) {
  create({{"width", 320.0}, {"height", 100.0}});
  struct Case {
    ChannelValue alpha;
    double opacity;
  };
  const Case cases[] = {{ChannelValue(300), 1.0}, {ChannelValue(-5), 0.0}, {ChannelValue(127.9), 127 / 255.0},
                        {ChannelValue("half"), 1.0}};
  for (const Case& c : cases) {
    EXPECT_EQ(action("setOverlayOpacity", ChannelValue(ChannelMap{{"alpha", c.alpha}})), MethodResult::success());
    EXPECT_DOUBLE_EQ(window().opacity(), c.opacity);
  }
}

TEST_F(OverlayWindowsTest, OtherActionsReachTheMainEngineUnchangedAfterTheCurrentMessage) {
  create({{"width", 320.0}, {"height", 100.0}});
  const ChannelMap argument{{"sessionId", "s-1"}, {"sentiment", "positive"}};
  EXPECT_EQ(action("rateDareduziv", ChannelValue(argument)), MethodResult::success());
  EXPECT_EQ(action("overlayMinimized"), MethodResult::success());
  tasks_.DrainUiTasks();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return to_main_.size() == 2; }));
  EXPECT_EQ(to_main_[0], (MethodCall{"rateDareduziv", ChannelValue(argument)}));
  EXPECT_EQ(to_main_[1], (MethodCall{"overlayMinimized", ChannelValue()}));
  EXPECT_TRUE(log_.contains("[Overlay] User minimized overlay (pill only mode)"));
  EXPECT_TRUE(log_.contains("[Overlay] Action received: rateDareduziv"));
}

TEST_F(OverlayWindowsTest, PositionPlacesTheContentOnTheNamedOrNearestMonitor) {
  state_.content_insets = {};
  create({{"width", 300.0}, {"height", 100.0}});
  const PixelRect& w = monitor_.work_area;
  const auto position = [&](ChannelMap arguments) {
    return action("setOverlayPosition", ChannelValue(std::move(arguments)));
  };
  EXPECT_EQ(position({{"dx", 1}}), MethodResult::error("NO_WINDOW", "Overlay window is not available"));

  // An unknown monitor is the one nearest the window, named in the reply.
  const std::optional<MethodResult> placed =
      position({{"anchor", "bottomRight"}, {"dx", 10}, {"dy", 20}, {"monitorId", "NOWHERE"}});
  ASSERT_TRUE(placed && placed->isSuccess());
  const PixelRect expected{w.right - 310, w.bottom - 120, w.right - 10, w.bottom - 20};
  EXPECT_EQ(window().rect(), expected);
  const ChannelMap* geometry = placed->value().map();
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(uiruntime::ReadMapDouble(geometry, "x", -1), expected.left);
  EXPECT_EQ(uiruntime::ReadMapDouble(geometry, "width", -1), 300);
  EXPECT_EQ(uiruntime::ReadMapString(geometry, "monitorId"), monitor_.id);
  EXPECT_EQ(uiruntime::ReadMapString(geometry, "anchor"), "bottomRight");
  EXPECT_FALSE(uiruntime::HasMapKey(geometry, "view"));

  // During a drag the position is the drag's.
  ASSERT_EQ(action("startDrag", ChannelValue(ChannelMap{{"view", "pill"}})), MethodResult::success());
  ASSERT_TRUE(windows_->gestures().inProgress());
  EXPECT_EQ(position({{"anchor", "topLeft"}}), MethodResult::success());
  EXPECT_EQ(window().rect(), expected);
  windows_->gestures().Stop();
  // No geometry commit follows a position.
  tasks_.DrainUiTasks();
  EXPECT_EQ(calls_to_overlay("overlayGeometryCommitted"), 0u);
}

TEST_F(OverlayWindowsTest, AnAnchorChangeCommitsTheGeometryToBothEngines) {
  create({{"x", 200.0}, {"y", 200.0}, {"width", 300.0}, {"height", 100.0}});
  EXPECT_EQ(action("setOverlayAnchor", ChannelValue(ChannelMap{{"view", "scratchpad"}})),
            MethodResult::error("NO_WINDOW", "Overlay window is not available"));
  ASSERT_EQ(action("setOverlayAnchor", ChannelValue(ChannelMap{{"anchor", "topLeft"}, {"view", "scratchpad"}})),
            MethodResult::success());
  const PixelRect& w = monitor_.work_area;
  EXPECT_EQ(window().rect(), (PixelRect{w.left, w.top, w.left + 300, w.top + 100}));
  tasks_.DrainUiTasks();
  ASSERT_TRUE(uiruntime::testing::waitUntil(
      [&] { return !to_main_.empty() && calls_to_overlay("overlayGeometryCommitted") == 1; }));
  ASSERT_EQ(to_main_.size(), 1u);
  EXPECT_EQ(to_main_[0].method, "overlayGeometryCommitted");
  const ChannelMap* map = to_main_[0].arguments.map();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(uiruntime::ReadMapString(map, "anchor"), "topLeft");
  EXPECT_EQ(uiruntime::ReadMapDouble(map, "dx", -1), 0.0);
  EXPECT_EQ(uiruntime::ReadMapString(map, "monitorId"), monitor_.id);
  EXPECT_EQ(uiruntime::ReadMapString(map, "view"), "scratchpad");
  const auto committed = std::find_if(to_overlay_.begin(), to_overlay_.end(),
                                      [](const MethodCall& c) { return c.method == "overlayGeometryCommitted"; });
  EXPECT_EQ(committed->arguments, to_main_[0].arguments);
}

TEST_F(OverlayWindowsTest, TheSizeChangesAfterTheAnswerAndACloseInBetweenVoidsIt) {
  create({{"x", 100.0}, {"y", 100.0}, {"width", 300.0}, {"height", 100.0}});
  // Called directly: awaiting an answer over the channel runs the event
  // loop, which drains the queue too.
  const MethodCall size{"setOverlaySize",
                        ChannelValue(ChannelMap{{"width", 400}, {"height", 200}, {"minWidth", 10}, {"minHeight", 10}})};
  ASSERT_EQ(windows_->HandleOverlayActionCall(size), MethodResult::success());
  EXPECT_EQ(window().rect(), (PixelRect{100, 100, 400, 200})) << "the answer comes before the resize";
  tasks_.DrainUiTasks();
  EXPECT_EQ(window().rect()->width(), 400);
  EXPECT_EQ(window().rect()->height(), 200);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !to_main_.empty(); }));
  EXPECT_EQ(to_main_[0].method, "overlayGeometryCommitted");

  // A size asked for, then the overlay closed and made again: the queued
  // resize belongs to the closed one.
  to_main_.clear();
  ASSERT_EQ(windows_->HandleOverlayActionCall(size), MethodResult::success());
  ASSERT_EQ(windows_->handleWindowCall({"closeOverlay", ChannelValue()}), MethodResult::success());
  create({{"x", 100.0}, {"y", 100.0}, {"width", 300.0}, {"height", 100.0}});
  tasks_.DrainUiTasks();
  EXPECT_EQ(window().rect(), (PixelRect{100, 100, 400, 200}));
  EXPECT_TRUE(to_main_.empty());
}

// The pad's insets, measured at its large size, when the overlay asks for
// the pill's smaller window: the window is the size asked for. Insets kept
// whole would make it 472 px tall for the 384 asked (a content of one pixel
// inside 455 + 16 px of insets).
TEST_F(OverlayWindowsTest, ASizeAskedForIsTheWindowsSizeThoughTheOldInsetsDoNotFitIt) {
  create({{"x", 540.0}, {"y", 400.0}, {"width", 840.0}, {"height", 640.0}});
  ASSERT_EQ(action("setContentInsets", ChannelValue(ChannelMap{{"left", 12}, {"top", 455}, {"right", 12}, {"bottom", 16}})),
            MethodResult::success());
  const MethodCall size{"setOverlaySize",
                        ChannelValue(ChannelMap{{"width", 520}, {"height", 384}, {"minWidth", 520}, {"minHeight", 384}})};
  ASSERT_EQ(windows_->HandleOverlayActionCall(size), MethodResult::success());
  tasks_.DrainUiTasks();
  ASSERT_TRUE(window().rect().has_value());
  EXPECT_EQ(window().rect()->width(), 520);
  EXPECT_EQ(window().rect()->height(), 384);
}

TEST_F(OverlayWindowsTest, InsetsLargerThanTheWindowRemoveTheClipInsteadOfHidingIt) {
  create({{"width", 300.0}, {"height", 100.0}});
  ASSERT_EQ(call("setScratchpadTransferring", {{"active", true}}), MethodResult::success());
  ASSERT_EQ(action("setContentInsets", ChannelValue(ChannelMap{{"left", 10}, {"top", 10}, {"right", 10}, {"bottom", -4}})),
            MethodResult::success());
  // The insets are kept as sent; the clip holds a negative one to the window.
  EXPECT_EQ(state_.content_insets, (runner::ContentInsets{10, 10, 10, -4}));
  EXPECT_FALSE(window().mask().isEmpty());
  EXPECT_TRUE(window().mask().contains(QPoint(150, 50)));
  EXPECT_FALSE(window().mask().contains(QPoint(2, 50)));
  ASSERT_EQ(action("setContentInsets", ChannelValue(ChannelMap{{"left", 200}, {"right", 200}})),
            MethodResult::success());
  EXPECT_TRUE(window().mask().isEmpty());
}

// The window is shaped to what the overlay draws, in every view and with
// a popup open: a press beside it reaches the window beneath. Only the
// transfer clip takes its place, and the shape comes back after it.
TEST_F(OverlayWindowsTest, TheWindowIsShapedToTheBoxesTheOverlayDraws) {
  create({{"width", 640.0}, {"height", 384.0}});
  const auto box = [](double left, double top, double width, double height) {
    return ChannelValue(ChannelMap{{"left", left}, {"top", top}, {"width", width}, {"height", height}});
  };
  // The pill, a card above it running past the right edge, and boxes
  // that are empty, not maps or not numbers.
  uiruntime::ChannelList boxes{box(230, 332, 180, 36), box(500, 100, 400, 50), box(10, 10, 0, 30), ChannelValue("x"),
                    ChannelValue(ChannelMap{{"left", std::nan("")}, {"top", 0.0}, {"width", 5.0}, {"height", 5.0}})};
  ASSERT_EQ(action("setOverlayShape", ChannelValue(ChannelMap{{"boxes", ChannelValue(boxes)}})),
            MethodResult::success());
  EXPECT_EQ(state_.drawn_boxes,
            (std::vector<runner::RoundedClip>{{{230, 332, 410, 368}, 0}, {{500, 100, 640, 150}, 0}}));
  const auto shaped = [&](QPoint at) { return window().mask().isEmpty() || window().mask().contains(at); };
  EXPECT_TRUE(shaped(QPoint(320, 350)));
  EXPECT_TRUE(shaped(QPoint(639, 120)));
  EXPECT_FALSE(shaped(QPoint(320, 200)));
  EXPECT_FALSE(shaped(QPoint(100, 350)));

  ASSERT_EQ(action("setOverlayPopupOpen", ChannelValue(ChannelMap{{"open", true}})), MethodResult::success());
  EXPECT_FALSE(shaped(QPoint(320, 200)));
  ASSERT_EQ(action("setOverlayPopupOpen", ChannelValue(ChannelMap{{"open", false}})), MethodResult::success());
  EXPECT_FALSE(shaped(QPoint(320, 200)));

  ASSERT_EQ(call("setScratchpadTransferring", {{"active", true}}), MethodResult::success());
  ASSERT_EQ(action("setContentInsets", ChannelValue(ChannelMap{{"left", 10}, {"top", 10}, {"right", 10}, {"bottom", 10}})),
            MethodResult::success());
  EXPECT_TRUE(shaped(QPoint(320, 200)));
  ASSERT_EQ(call("setScratchpadTransferring", {{"active", false}}), MethodResult::success());
  EXPECT_FALSE(shaped(QPoint(320, 200)));

  // The pad's view is shaped to its own report, and the pill's view keeps
  // the pad's shape until the overlay reports the pill's again.
  ASSERT_EQ(action("setOverlaySize", ChannelValue(ChannelMap{{"view", "scratchpad"}})), MethodResult::success());
  EXPECT_FALSE(shaped(QPoint(320, 200)));
  ASSERT_EQ(action("setOverlayShape", ChannelValue(ChannelMap{{"boxes", ChannelValue(uiruntime::ChannelList{
                                                                           box(12, 40, 616, 290), box(230, 332, 180, 36)})}})),
            MethodResult::success());
  EXPECT_TRUE(shaped(QPoint(320, 200)));
  EXPECT_FALSE(shaped(QPoint(5, 200)));
  EXPECT_FALSE(shaped(QPoint(320, 20)));
  ASSERT_EQ(action("setOverlaySize", ChannelValue(ChannelMap{{"view", "pill"}})), MethodResult::success());
  EXPECT_FALSE(shaped(QPoint(320, 20)));
  EXPECT_TRUE(shaped(QPoint(320, 200)));
}

// A box drawn with rounded corners shapes the window without its corners:
// on a desktop without a compositor they would show black over the window
// beneath. A radius beyond half the box's smaller side is held there.
TEST_F(OverlayWindowsTest, RoundedBoxesShapeTheWindowWithoutTheirCorners) {
  create({{"width", 640.0}, {"height", 384.0}});
  const auto box = [](double left, double top, double width, double height, double radius) {
    return ChannelValue(
        ChannelMap{{"left", left}, {"top", top}, {"width", width}, {"height", height}, {"radius", radius}});
  };
  // The pad's card, its hint above it and the pill.
  uiruntime::ChannelList boxes{box(12, 100, 616, 200, 16), box(52, 60, 536, 32, 8), box(230, 332, 180, 36, 500)};
  ASSERT_EQ(action("setOverlayShape", ChannelValue(ChannelMap{{"boxes", ChannelValue(boxes)}})),
            MethodResult::success());
  EXPECT_EQ(state_.drawn_boxes,
            (std::vector<runner::RoundedClip>{
                {{12, 100, 628, 300}, 32}, {{52, 60, 588, 92}, 16}, {{230, 332, 410, 368}, 36}}));
  const QRegion mask = window().mask();
  for (const QPoint& in : {QPoint(320, 200), QPoint(12, 200), QPoint(320, 100), QPoint(12 + 16, 100),
                           QPoint(320, 76), QPoint(320, 350), QPoint(233, 350)}) {
    EXPECT_TRUE(mask.contains(in)) << in.x() << "," << in.y();
  }
  for (const QPoint& out : {QPoint(12, 100), QPoint(627, 100), QPoint(12, 299), QPoint(627, 299), QPoint(52, 60),
                            QPoint(587, 91), QPoint(30, 76), QPoint(320, 96), QPoint(230, 332), QPoint(409, 367)}) {
    EXPECT_FALSE(mask.contains(out)) << out.x() << "," << out.y();
  }
}

TEST_F(OverlayWindowsTest, ADragFollowsThePointerAndCommitsOnceAtTheRelease) {
  create({{"x", 100.0}, {"y", 100.0}, {"width", 300.0}, {"height", 100.0}});
  pointer_.now = {500, 500, true};
  ASSERT_EQ(action("startDrag", ChannelValue(ChannelMap{{"view", "scratchpad"}})), MethodResult::success());
  char hwnd[40];
  std::snprintf(hwnd, sizeof hwnd, "hwnd=%p", reinterpret_cast<void*>(static_cast<std::uintptr_t>(state_.host_window.load())));
  EXPECT_TRUE(log_.contains(std::string("[Overlay] startDrag called, ") + hwnd));
  EXPECT_EQ(state_.current_view, runner::OverlayView::Scratchpad);
  ASSERT_TRUE(windows_->gestures().inProgress());
  pointer_.now = {530, 510, true};
  windows_->gestures().Tick();
  EXPECT_EQ(window().rect(), (PixelRect{130, 110, 430, 210}));
  pointer_.now.primary_down = false;
  windows_->gestures().Tick();
  EXPECT_FALSE(windows_->gestures().inProgress());
  tasks_.DrainUiTasks();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return calls_to_overlay("overlayGeometryCommitted") == 1; }));
  ASSERT_EQ(to_main_.size(), 1u);
  EXPECT_EQ(uiruntime::ReadMapString(to_main_[0].arguments.map(), "view"), "scratchpad");

  // A resize reads its edges masked and never goes below its minimum.
  pointer_.now = {500, 500, true};
  ASSERT_EQ(action("startResize", ChannelValue(ChannelMap{{"edges", 2 | 16}, {"minWidth", 250}, {"minHeight", 50}})),
            MethodResult::success());
  pointer_.now = {300, 500, true};
  windows_->gestures().Tick();
  EXPECT_EQ(window().rect()->width(), 250);
  windows_->gestures().Stop();

  // Closing during a drag ends the drag with the window.
  ASSERT_EQ(action("startDrag"), MethodResult::success());
  ASSERT_EQ(call("closeOverlay"), MethodResult::success());
  EXPECT_FALSE(windows_->gestures().inProgress());
}

TEST_F(OverlayWindowsTest, FocusRequestsAndReleasesFromBothEngines) {
  create({{"width", 300.0}, {"height", 100.0}});
  ASSERT_EQ(call("setOverlayFlowState", {{"headerLabel", "Scratchpad"}, {"ehrScratchpad", true}}),
            MethodResult::success());
  // The offscreen platform activates the window at once.
  ASSERT_EQ(action("requestKeyboardFocus"), MethodResult::success());
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return state_.keyboard_focus_granted.load() && !state_.grant_in_progress; }));
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"save"}));

  // The main engine's release tells the EHR scratchpad twice.
  to_overlay_.clear();
  target_.calls.clear();
  ASSERT_EQ(call("releaseOverlayKeyboardFocus"), MethodResult::success());
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return calls_to_overlay("scratchpadKeyboardFocusLost") == 2; }));
  EXPECT_FALSE(state_.keyboard_focus_granted.load());
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"return from overlay"}));

  // The overlay's own release restores without a notice; a hide while
  // granted notifies once.
  state_.ehr_scratchpad_mode = false;
  state_.keyboard_focus_granted = true;
  to_overlay_.clear();
  target_.calls.clear();
  ASSERT_EQ(action("releaseKeyboardFocus"), MethodResult::success());
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"restore"}));
  state_.keyboard_focus_granted = true;
  ASSERT_EQ(call("hideOverlay"), MethodResult::success());
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return calls_to_overlay("scratchpadKeyboardFocusLost") == 1; }));
  EXPECT_FALSE(state_.keyboard_focus_granted.load());
}

// The rating form's comment field asks for the keyboard under its own
// names; the program grants it and gives it back to the target as it does
// for the pad editor, and neither request reaches the main side.
TEST_F(OverlayWindowsTest, TheRatingCommentTakesTheKeyboardAndGivesItBack) {
  create({{"width", 300.0}, {"height", 100.0}});
  ASSERT_EQ(action("requestFeedbackKeyboard"), MethodResult::success());
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return state_.keyboard_focus_granted.load() && !state_.grant_in_progress; }));
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"save"}));
  target_.calls.clear();
  ASSERT_EQ(action("releaseFeedbackKeyboard"), MethodResult::success());
  EXPECT_FALSE(state_.keyboard_focus_granted.load());
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"restore"}));
  EXPECT_TRUE(to_main_.empty());
}

TEST_F(OverlayWindowsTest, TheWindowsSignalsRevokeOnDeactivationAndKeepTheTargetOnAPress) {
  create({{"width", 300.0}, {"height", 100.0}});
  state_.keyboard_focus_granted = true;
  windows_->windowActiveChanged(false);
  EXPECT_FALSE(state_.keyboard_focus_granted.load());
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return calls_to_overlay("scratchpadKeyboardFocusLost") == 1; }));
  EXPECT_TRUE(target_.calls.empty()) << "a deactivation does not restore";

  // In EHR scratchpad mode a press first remembers the window in front;
  // outside it nothing is remembered.
  windows_->windowPressed();
  EXPECT_TRUE(target_.calls.empty());
  state_.ehr_scratchpad_mode = true;
  windows_->windowPressed();
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"save"}));
}

TEST_F(OverlayWindowsTest, WithoutXThePopupWatchFailsAndAHideRemovesNothing) {
  create({{"width", 300.0}, {"height", 100.0}});
  ASSERT_EQ(action("setOverlayPopupOpen", ChannelValue(ChannelMap{{"open", true}})), MethodResult::success());
  EXPECT_FALSE(windows_->clickWatch().installed());
  EXPECT_TRUE(log_.contains("[Overlay] Popup mouse hook failed"));
  ASSERT_EQ(call("hideOverlay"), MethodResult::success());
  EXPECT_FALSE(log_.contains("[Overlay] Popup mouse hook removed"));
}

}  // namespace

namespace {

// The tour card beside the overlay, over the test module's card engine,
// whose control channel the test takes over.
class TourCardTest : public OverlayWindowsTest {
 protected:
  runner::TourCardWindow& card() { return windows_->tourCard(); }
  runner::OverlayTopLevelWindow& cardWindow() { return card().card()->window(); }

  // Sends the card; the first one makes the card engine, whose control
  // channel the test then answers.
  void show(ChannelMap arguments) {
    const bool first = card().card() == nullptr;
    ASSERT_EQ(call("setTourCardWindow", std::move(arguments)), MethodResult::success());
    ASSERT_NE(card().card(), nullptr);
    if (!first) return;
    card_control_ = std::make_unique<uiruntime::MethodChannel>(card().card()->engine().messenger(),
                                                               uiruntime::MessengerSide::Engine,
                                                               "com.lumora/tour_card_control");
    card_control_->setMethodCallHandler([this](MethodCall received, uiruntime::MethodReply reply) {
      to_card_.push_back(std::move(received));
      reply.send(MethodResult::success());
    });
    card_actions_ = std::make_unique<uiruntime::MethodChannel>(card().card()->engine().messenger(),
                                                               uiruntime::MessengerSide::Engine,
                                                               "com.lumora/tour_card_actions");
  }

  std::optional<MethodResult> cardAction(const char* method, ChannelMap arguments = {}) {
    auto answer = uiruntime::testing::awaitTask(card_actions_->invoke(method, ChannelValue(std::move(arguments))));
    if (!answer) return std::nullopt;
    return *answer;
  }

  PixelRect beside(std::int32_t w, std::int32_t h, std::int32_t ox, std::int32_t ob, bool banner) {
    return runner::PlaceTourCardBesideOverlay(*window().rect(), monitor_.work_area, w, h, ox, ob, banner);
  }

  std::unique_ptr<uiruntime::MethodChannel> card_control_;
  std::unique_ptr<uiruntime::MethodChannel> card_actions_;
  std::vector<MethodCall> to_card_;
};

const ChannelMap kCard{{"title", "Dictate anywhere"}, {"width", 460.0}, {"height", 324.0},
                       {"anchorOffsetX", 110.0}, {"anchorOffsetBottom", 8.0}};

TEST_F(TourCardTest, ACardGoesBesideTheVisibleOverlayOrWhereTheMainEngineSays) {
  // No overlay: at x, y, its size cut to whole pixels.
  ChannelMap at = kCard;
  at.set(ChannelValue("x"), ChannelValue(30.0));
  at.set(ChannelValue("y"), ChannelValue(40.0));
  at.set(ChannelValue("width"), ChannelValue(460.7));
  at.set(ChannelValue("height"), ChannelValue(324.6));
  show(at);
  EXPECT_EQ(cardWindow().rect(), (PixelRect{30, 40, 490, 364}));
  EXPECT_TRUE(cardWindow().visible());
  char created[64];
  std::snprintf(created, sizeof created, "[TourCard] Window created hwnd=%p",
                reinterpret_cast<void*>(static_cast<std::uintptr_t>(cardWindow().winId())));
  EXPECT_TRUE(log_.contains(created));

  create({{"x", 100.0}, {"y", 300.0}, {"width", 300.0}, {"height", 80.0}});
  // The visible card follows the overlay, beside it rounded to whole pixels.
  const PixelRect expected = beside(461, 325, 110, 8, false);
  EXPECT_EQ(cardWindow().rect(), expected);
  ASSERT_EQ(call("moveOverlay", {{"x", 140.0}, {"y", 300.0}, {"width", 300.0}, {"height", 80.0}}),
            MethodResult::success());
  EXPECT_EQ(cardWindow().rect(), beside(461, 325, 110, 8, false));

  // The second card, with the generation counted on.
  show(kCard);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !to_card_.empty(); }));
  EXPECT_EQ(to_card_.back().method, "setTourCard");
  EXPECT_EQ(uiruntime::ReadMapInt(to_card_.back().arguments.map(), "cardGeneration", -1), 2);
  EXPECT_EQ(uiruntime::ReadMapString(to_card_.back().arguments.map(), "title"), "Dictate anywhere");

  // An empty title hides the card and sends nothing.
  to_card_.clear();
  show({{"title", ""}});
  EXPECT_FALSE(cardWindow().visible());
  EXPECT_TRUE(to_card_.empty());
}

// The card's size and place are taken as the main engine sends them, also
// far off the screen.
TEST_F(TourCardTest, ACardFarOffTheScreenIsPlacedWhereTheMainEngineSays) {
  ChannelMap at = kCard;
  at.set(ChannelValue("x"), ChannelValue(-50000.0));
  at.set(ChannelValue("y"), ChannelValue(40.0));
  at.set(ChannelValue("width"), ChannelValue(40000.0));
  at.set(ChannelValue("height"), ChannelValue(324.6));
  show(at);
  EXPECT_EQ(cardWindow().rect(), (PixelRect{-50000, 40, -10000, 364}));
}

TEST_F(TourCardTest, ASmallerCardKeepsTheLargerWindowUntilTheCardEngineAnswers) {
  create({{"x", 100.0}, {"y", 300.0}, {"width", 300.0}, {"height", 80.0}});
  show(kCard);
  const PixelRect large = *cardWindow().rect();
  ChannelMap smaller = kCard;
  smaller.set(ChannelValue("width"), ChannelValue(300.0));
  smaller.set(ChannelValue("height"), ChannelValue(200.0));
  // Called directly: awaiting an answer over the channel would deliver
  // the card engine's answer too.
  ASSERT_EQ(windows_->handleWindowCall({"setTourCardWindow", ChannelValue(smaller)}), MethodResult::success());
  const PixelRect planned = beside(300, 200, 110, 8, false);
  EXPECT_EQ(cardWindow().rect()->width(), std::max(large.width(), planned.width()));
  EXPECT_EQ(cardWindow().rect()->bottom, planned.bottom);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return cardWindow().rect() == planned; }))
      << *cardWindow().rect();
}

TEST_F(TourCardTest, ContentHeightsOfTheCurrentCardResizeItWithinTheWorkArea) {
  create({{"x", 100.0}, {"y", 300.0}, {"width", 300.0}, {"height", 80.0}});
  show(kCard);
  const std::int32_t generation = card().generation();
  ASSERT_EQ(cardAction("tourCardContentHeight", {{"cardGeneration", generation}, {"height", 50.0}}),
            MethodResult::success());
  EXPECT_EQ(cardWindow().rect()->height(), 120);
  EXPECT_EQ(cardWindow().rect(), beside(460, 120, 110, 8, false));
  // An older card's report changes nothing; nor does a number that is none.
  ASSERT_EQ(cardAction("tourCardContentHeight", {{"cardGeneration", generation - 1}, {"height", 300.0}}),
            MethodResult::success());
  ASSERT_EQ(cardAction("tourCardContentHeight",
                       {{"cardGeneration", generation}, {"height", std::numeric_limits<double>::quiet_NaN()}}),
            MethodResult::success());
  EXPECT_EQ(cardWindow().rect()->height(), 120);
  // Too tall for the work area: its height less 16.
  ASSERT_EQ(cardAction("tourCardContentHeight", {{"cardGeneration", generation}, {"height", 100000.0}}),
            MethodResult::success());
  EXPECT_EQ(cardWindow().rect()->height(), monitor_.work_area.height() - 16);
}

TEST_F(TourCardTest, ADraggedCardStaysWhereTheUserPutItAndButtonsReachTheMainEngine) {
  create({{"x", 100.0}, {"y", 300.0}, {"width", 300.0}, {"height", 80.0}});
  show(kCard);
  const PixelRect start = *cardWindow().rect();
  pointer_.now = {500, 500, true};
  ASSERT_EQ(cardAction("startDrag"), MethodResult::success());
  ASSERT_EQ(windows_->gestures().target(), &cardWindow());
  // A hide of the overlay leaves the card's drag alone.
  ASSERT_EQ(call("hideOverlay"), MethodResult::success());
  ASSERT_EQ(windows_->gestures().target(), &cardWindow());
  pointer_.now = {520, 530, true};
  windows_->gestures().Tick();
  EXPECT_TRUE(card().userHasMoved());
  pointer_.now.primary_down = false;
  windows_->gestures().Tick();
  const PixelRect dropped{start.left + 20, start.top + 30, start.right + 20, start.bottom + 30};
  EXPECT_EQ(cardWindow().rect(), dropped);
  ASSERT_EQ(call("moveOverlay", {{"x", 160.0}, {"y", 300.0}, {"width", 300.0}, {"height", 80.0}}),
            MethodResult::success());
  EXPECT_EQ(cardWindow().rect(), dropped);
  tasks_.DrainUiTasks();
  EXPECT_EQ(calls_to_overlay("overlayGeometryCommitted"), 0u) << "the card's release commits nothing";

  ASSERT_EQ(cardAction("tourCardPrimary", {{"partIndex", 1}}), MethodResult::success());
  tasks_.DrainUiTasks();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !to_main_.empty(); }));
  EXPECT_EQ(to_main_.back(), (MethodCall{"tourCardPrimary", ChannelValue()}));

  // A closed overlay takes the card down with it.
  ASSERT_EQ(call("closeOverlay"), MethodResult::success());
  EXPECT_FALSE(cardWindow().visible());
}

TEST_F(TourCardTest, ACardAskedForWhileLockedWaitsForTheUnlock) {
  lock_.SetSessionLocked(true);
  show(kCard);
  EXPECT_FALSE(cardWindow().visible());
  lock_.SetSessionLocked(false);
  EXPECT_TRUE(cardWindow().visible());
}

}  // namespace
