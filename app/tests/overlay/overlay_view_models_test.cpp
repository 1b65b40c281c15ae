#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/overlay/view/overlay_control_readers.h"
#include "app/overlay/view/overlay_message_line.h"
#include "app/overlay/view/pill_models.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "uiruntime/plugins/window_effects/fake_window_effects.h"

namespace {

using namespace std::chrono_literals;

struct Line : ::testing::Test {
  app::test::FakeScheduler clock;
  int changes = 0;
  app::OverlayMessageLine error{clock, [this] { return clock.now(); }, app::OverlayMessageLine::kErrorShown,
                                [this] { ++changes; }};
};

TEST_F(Line, TheSameMessageWithinTenSecondsShowsOnceAndAfterThemAgain) {
  error.set("Microphone unavailable");
  clock.advance(2s);
  error.set("Microphone unavailable");  // on screen: its time is not restarted
  clock.advance(1s);
  EXPECT_FALSE(error.visible());
  clock.advance(2s);
  error.set("Microphone unavailable");  // 5 s after the first
  EXPECT_FALSE(error.visible());
  EXPECT_EQ(changes, 2);
  clock.advance(6s);  // 11 s after the first
  error.set("Microphone unavailable");
  EXPECT_EQ(error.visible(), std::optional<std::string>("Microphone unavailable"));
  clock.advance(2999ms);
  EXPECT_TRUE(error.visible());
  clock.advance(1ms);
  EXPECT_FALSE(error.visible());
}

// A clear does not make the same message news: within 10 s of its showing
// it stays ignored, after them it shows again.
TEST_F(Line, AClearedLineStillIgnoresTheSameMessageWithinTenSeconds) {
  error.set("Please log in again.");
  clock.advance(1500ms);
  error.set(std::nullopt);
  clock.advance(1500ms);
  ASSERT_FALSE(error.visible());
  error.set("Please log in again.");
  EXPECT_FALSE(error.visible());
  clock.advance(7s);  // 10 s after the first
  error.set("Please log in again.");
  EXPECT_EQ(error.visible(), std::optional<std::string>("Please log in again."));
}

TEST_F(Line, AnEmptyMessageWaitsForTheLinesTime) {
  error.set("Engine offline");
  clock.advance(1s);
  error.set("");
  EXPECT_TRUE(error.visible());
  clock.advance(1999ms);
  EXPECT_TRUE(error.visible());
  clock.advance(1ms);
  EXPECT_FALSE(error.visible());
  const int before = changes;
  clock.advance(2s);
  error.set(std::nullopt);
  EXPECT_EQ(changes, before);
}

TEST(PillView, TheFirstMatchingRowWins) {
  struct Row {
    bool transferring;
    bool recording;
    bool processing;
    app::PillView shows;
  };
  for (const Row row : {Row{true, true, true, app::PillView::transferring}, Row{false, true, true, app::PillView::recording},
                        Row{false, false, true, app::PillView::processing}, Row{false, false, false, app::PillView::idle}}) {
    EXPECT_EQ(app::pillViewFor(row.transferring, row.recording, row.processing), row.shows);
  }
  EXPECT_EQ(app::processingTextFor(app::FlowOverlayState::error, std::nullopt).text, "Edit failed");
  EXPECT_TRUE(app::processingTextFor(app::FlowOverlayState::error, "Bad field").errorColour);
  EXPECT_EQ(app::processingTextFor(app::FlowOverlayState::error, "Bad field").text, "Bad field");
  EXPECT_EQ(app::processingTextFor(app::FlowOverlayState::processing, std::nullopt).text, "Processing\u2026");
  EXPECT_EQ(app::processingTextFor(app::FlowOverlayState::complete, "x").text, "Done");
}

TEST(PillAmplitude, NonFiniteIsSilenceAndTheRestIsClamped) {
  EXPECT_EQ(app::readAmplitude(std::numeric_limits<double>::quiet_NaN()), 0.0);
  EXPECT_EQ(app::readAmplitude(std::numeric_limits<double>::infinity()), 0.0);
  EXPECT_EQ(app::readAmplitude(1.7), 1.0);
  EXPECT_EQ(app::readAmplitude(-0.2), 0.0);
  EXPECT_EQ(app::readAmplitude(0.4), 0.4);
}

TEST(LevelMeter, FullAmplitudeRaisesTheMiddleBarsMost) {
  double random = 0.5;  // no jitter
  app::LevelMeterModel meter([&random] { return random; });
  meter.update(true, 1.0);
  EXPECT_NEAR(meter.targets()[0], 0.575, 0.0005);
  EXPECT_NEAR(meter.targets()[5], 0.961, 0.0005);
  EXPECT_NEAR(meter.targets()[6], 0.961, 0.0005);
  EXPECT_NEAR(meter.targets()[10], 0.652, 0.0005);
  EXPECT_TRUE(meter.clockRunning());
  meter.frame();
  EXPECT_NEAR(meter.shown()[0], 0.2 + (0.575 - 0.2) * 0.3, 1e-9);
  // The random part moves each bar and the clamp keeps it in range.
  random = 0.9995;
  meter.update(true, 0.999);
  EXPECT_EQ(meter.targets()[5], 1.0);
  random = 0.0;
  meter.update(true, 0.01);
  EXPECT_EQ(meter.targets()[0], 0.15);
}

TEST(LevelMeter, SilenceOrTheEndOfRecordingReturnsTheBarsToRest) {
  for (const bool stopRecording : {false, true}) {
    app::LevelMeterModel meter([] { return 0.0; });
    meter.update(true, 0.8);
    meter.tick(100);
    ASSERT_FALSE(meter.clockRunning());
    meter.update(!stopRecording, stopRecording ? 0.8 : 0.0);
    for (const double target : meter.targets()) EXPECT_EQ(target, 0.2);
    EXPECT_TRUE(meter.clockRunning());
  }
  app::LevelMeterModel idle([] { return 0.0; });
  idle.update(false, 0.8);
  EXPECT_FALSE(idle.clockRunning());
}

TEST(DragTracker, OneDragPerPressFromFivePixels) {
  int drags = 0;
  app::DragTracker tracker([&drags] { ++drags; });
  tracker.pointerDown(10, 10);
  tracker.pointerMove(14.9, 10);
  EXPECT_EQ(drags, 0);
  tracker.pointerMove(10, 15);
  tracker.pointerMove(30, 30);
  EXPECT_EQ(drags, 1);
  tracker.pointerUp();
  tracker.pointerMove(60, 60);
  EXPECT_EQ(drags, 1);
  // A control that takes the press, and a button, start nothing.
  tracker.skipNextPress();
  tracker.pointerDown(0, 0);
  tracker.pointerMove(20, 0);
  tracker.pointerDown(0, 0);
  tracker.disarm();
  tracker.pointerMove(20, 0);
  EXPECT_EQ(drags, 1);
}

TEST(OpacitySync, AnAlphaIsSentOnceAndAgainAfterAFailure) {
  app::OpacitySync sync;
  EXPECT_FALSE(sync.pending(1.0));
  ASSERT_EQ(sync.pending(0.5), std::optional<int>(128));
  // The request failed: nothing remembered, the next sync asks again.
  EXPECT_EQ(sync.pending(0.5), std::optional<int>(128));
  sync.sent(128);
  EXPECT_FALSE(sync.pending(0.5));
  EXPECT_EQ(app::OpacitySync::alphaFor(2.0), 255);
}

TEST(ExtentReport, TheUnionOfTheLaidOutBoxesInPhysicalPixels) {
  const std::vector<app::MeasuredBox> boxes = {{.left = 170, .top = 332, .width = 180, .height = 36, .laidOut = true},
                                               {.left = 0, .top = 0, .width = 500, .height = 500, .laidOut = false},
                                               {.left = 12, .top = 100, .width = 0, .height = 40, .laidOut = true}};
  const auto insets = app::extentInsets(boxes, 520, 384, 2.0);
  ASSERT_TRUE(insets);
  EXPECT_EQ(*insets, app::OverlayContentInsets({.left = 340, .top = 664, .right = 340, .bottom = 32}));
  EXPECT_FALSE(app::extentInsets({boxes[1]}, 520, 384, 1.0));
}

// The window's shape: each laid-out box on its own, rounded outwards at a
// fractional ratio, cut to the view, with its corner radius in physical
// pixels (rounded down, at most half the smaller side).
TEST(DrawnShape, EachLaidOutBoxCutToTheViewAndRoundedOutwards) {
  const double nan = std::nan("");
  const std::vector<app::MeasuredBox> boxes = {
      {.left = 170, .top = 332, .width = 180, .height = 36, .laidOut = true, .radius = 12},
      {.left = 0, .top = 0, .width = 500, .height = 500, .laidOut = false},
      {.left = 12, .top = 100, .width = 0, .height = 40, .laidOut = true},
      {.left = 400, .top = -10, .width = 300, .height = 30, .laidOut = true, .radius = 40},
      {.left = nan, .top = 0, .width = 10, .height = 10, .laidOut = true},
      {.left = 10.25, .top = 20.5, .width = 5.5, .height = 1, .laidOut = true, .radius = nan},
      {.left = 12, .top = 40, .width = 496, .height = 200, .laidOut = true, .radius = 16.5},
  };
  EXPECT_EQ(app::drawnShape(boxes, 520, 384, 1.5),
            (std::vector<app::DrawnBox>{{.left = 255, .top = 498, .width = 270, .height = 54, .radius = 18},
                                        {.left = 600, .top = 0, .width = 180, .height = 30, .radius = 15},
                                        {.left = 15, .top = 30, .width = 9, .height = 3},
                                        {.left = 18, .top = 60, .width = 744, .height = 300, .radius = 24}}));
  EXPECT_TRUE(app::drawnShape(boxes, 520, 384, 0.0).empty());
}

TEST(TextRuns, RunsAreClampedToTheTextAndOffsetsCrossAtTheQmlEdge) {
  const auto codes = app::styleCodes(U"hello", {{.start = 2, .end = 99, .style = 3}});
  EXPECT_EQ(codes, (std::vector<std::int64_t>{0, 0, 3, 3, 3}));
  EXPECT_FALSE(app::styleCodes(U"hello", {}));
  const auto overlapping = app::styleCodes(U"abc", {{.start = -4, .end = 2, .style = 1}, {.start = 1, .end = 1, .style = 2},
                                                    {.start = 2, .end = 1, .style = 5}});
  EXPECT_EQ(overlapping, (std::vector<std::int64_t>{1, 1, 0}));
  const std::u32string text = U"a\U0001F600b";
  EXPECT_EQ(app::utf16Offset(text, 2), 3);
  EXPECT_EQ(app::utf16Offset(text, 9), 4);
  EXPECT_EQ(app::codePointOffset(text, 3), 2);
  EXPECT_EQ(app::codePointOffset(text, 2), 1);  // inside the pair: before it
}

}  // namespace

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::WindowEffect;

TEST(OverlayEffect, TheEnvironmentPicksTheEffectAndItsBackground) {
  struct Row {
    std::optional<std::string_view> raw;
    WindowEffect effect;
    QColor background;
  };
  const Row rows[] = {
      {std::nullopt, WindowEffect::transparent, QColor(0, 0, 0, 0)},
      {"", WindowEffect::transparent, QColor(0, 0, 0, 0)},
      {"mica", WindowEffect::mica, QColor(0, 0, 0, 0)},
      {"solid", WindowEffect::solid, QColor(16, 16, 16, 255)},
      {"xyz", WindowEffect::aero, QColor(0, 0, 0, 1)},
      {"Solid", WindowEffect::aero, QColor(0, 0, 0, 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.raw.value_or("<unset>")));
    EXPECT_EQ(app::readOverlayEffect(row.raw), row.effect);
    EXPECT_EQ(app::overlayEffectBackground(row.effect), row.background);
  }
}

// The overlay's log tells each step of the window effect; a failing one is
// followed by its stack line and the start goes on.
TEST(OverlayEffect, EachStepIsLoggedAndAFailureWithItsStackLine) {
  const auto linesOf = [](const std::string& written) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end = written.find('\n'); end != std::string::npos; end = written.find('\n', from)) {
      const std::string line = written.substr(from, end - from);
      lines.push_back(line.substr(line.find(" [") + 1));
      from = end + 1;
    }
    return lines;
  };
  {
    uiruntime::FakeWindowEffects effects;
    ::testing::internal::CaptureStdout();
    app::applyOverlayWindowEffect(effects, std::string("mica"));
    EXPECT_EQ(linesOf(::testing::internal::GetCapturedStdout()),
              (std::vector<std::string>{"[OverlayBootstrap] Window effect: mica (raw=mica)",
                                        "[OverlayBootstrap] Window effect set"}));
    EXPECT_EQ(effects.applied().size(), 1u);
  }
  uiruntime::FakeWindowEffects effects;
  effects.script().fail("set_effect", QStringLiteral("no compositor"));
  ::testing::internal::CaptureStdout();
  app::applyOverlayWindowEffect(effects, std::nullopt);
  const std::vector<std::string> lines = linesOf(::testing::internal::GetCapturedStdout());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[OverlayBootstrap] Window effect: transparent (raw=)");
  EXPECT_TRUE(lines[1].starts_with("[OverlayBootstrap] Window effect init failed: ")) << lines[1];
  EXPECT_NE(lines[1].find("no compositor"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "[OverlayBootstrap] Stack: ");
}

TEST(OverlayControlReaders, WrongTypesCountAsAbsent) {
  const auto learn = app::readLearnNotice(ChannelValue(ChannelMap{{"message", "Added"}, {"durationMs", 2500.7}}));
  EXPECT_EQ(learn.durationMs, 2500);
  EXPECT_EQ(learn.message, std::optional<std::string>("Added"));
  EXPECT_EQ(app::readLearnNotice(ChannelValue(ChannelMap{{"message", 3}})).durationMs, 8000);
  EXPECT_FALSE(app::readLearnNotice(ChannelValue(ChannelMap{{"message", 3}})).message);
  EXPECT_EQ(app::readLearnNotice(ChannelValue(ChannelMap{{"durationMs", std::numeric_limits<double>::quiet_NaN()}})).durationMs,
            8000);

  EXPECT_FALSE(app::readRateNudge(ChannelValue(ChannelMap{{"sessionId", ""}})));
  EXPECT_EQ(app::readRateNudge(ChannelValue(ChannelMap{{"sessionId", "s1"}})), std::optional<std::string>("s1"));
  EXPECT_FALSE(app::readRateNudgePhase(ChannelValue(ChannelMap{{"phase", "Asking"}})));
  const auto phase = app::readRateNudgePhase(ChannelValue(ChannelMap{{"phase", "answered"}, {"sessionId", "s1"}}));
  ASSERT_TRUE(phase);
  EXPECT_EQ(phase->phase, app::RateNudgePhase::answered);

  EXPECT_FALSE(app::readOutage(ChannelValue(ChannelMap{})));
  EXPECT_FALSE(app::readOutage(ChannelValue(ChannelMap{{"message", ""}, {"isSevere", true}})));
  const auto outage = app::readOutage(ChannelValue(ChannelMap{{"message", "Down"}, {"isSevere", "true"}}));
  ASSERT_TRUE(outage);
  EXPECT_FALSE((*outage)->isSevere);

  EXPECT_EQ(app::readAppearance(ChannelValue(ChannelMap{{"appearance", "glass"}})), app::ScratchpadAppearance::glass);
  EXPECT_EQ(app::readAppearance(ChannelValue(ChannelMap{{"appearance", "frosted"}})), app::ScratchpadAppearance::solid);

  EXPECT_EQ(app::readAmplitudeArgument(ChannelValue(ChannelMap{{"amplitude", std::numeric_limits<double>::infinity()}})), 0.0);
  EXPECT_EQ(app::readAmplitudeArgument(ChannelValue(ChannelMap{{"amplitude", 3}})), 1.0);
  EXPECT_EQ(app::readAmplitudeArgument(ChannelValue()), 0.0);
}

}  // namespace
