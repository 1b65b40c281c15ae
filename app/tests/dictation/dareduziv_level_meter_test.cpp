// The home panel's level meter: the targets a level gives its sixteen
// bars (shaped, jittered, kept within 0.04 and 1.0), the levels it lets
// by, the quiet rest, and the shown heights easing to their targets frame
// by frame; and the panel's model, whose meter follows the dictation's
// level only while the waveform shows and starts afresh each time.
#include "app/dictation/dareduziv_level_meter.h"

#include <array>
#include <cmath>

#include <gtest/gtest.h>

#include "app/dictation/home_dareduziv_panel_model.h"

namespace app {
namespace {

constexpr double kNear = 1e-9;

std::array<double, DareduzivLevelMeter::kBars> all(double value) {
  std::array<double, DareduzivLevelMeter::kBars> out{};
  out.fill(value);
  return out;
}

void expectNear(const std::array<double, DareduzivLevelMeter::kBars>& actual,
                const std::array<double, DareduzivLevelMeter::kBars>& expected) {
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], kNear) << "bar " << i;
}

TEST(DareduzivLevelMeterTest, ALevelShapesTheTargetsWithinTheirBounds) {
  double draw = 0.5;  // no jitter
  DareduzivLevelMeter meter([&draw] { return draw; });
  meter.start();
  expectNear(meter.shown(), all(0.04));
  expectNear(meter.targets(), all(0.04));

  // Less than 0.01 from the last level (0 at the start): nothing moves.
  meter.levelChanged(0.009);
  expectNear(meter.targets(), all(0.04));

  meter.levelChanged(0.5);
  expectNear(meter.targets(), {0.15, 0.25, 0.475, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.475, 0.25, 0.15});
  // A change under 0.01 either way keeps them, whatever the jitter.
  draw = 0.99;
  meter.levelChanged(0.495);
  meter.levelChanged(0.509);
  EXPECT_NEAR(meter.targets()[8], 0.5, kNear);

  // The jitter, up to 0.175 either way, and the clamps.
  meter.levelChanged(0.9);
  EXPECT_NEAR(meter.targets()[0], 0.3 * 0.9 + 0.49 * 0.35, kNear);
  EXPECT_NEAR(meter.targets()[8], 1.0, kNear);
  draw = 0.0;
  meter.levelChanged(0.1);
  EXPECT_NEAR(meter.targets()[0], 0.04, kNear) << "0.03 - 0.175 stays at the floor";
  EXPECT_NEAR(meter.targets()[8], 0.04, kNear);

  // Below 0.02 every bar rests.
  draw = 0.5;
  meter.levelChanged(0.6);
  meter.levelChanged(0.015);
  expectNear(meter.targets(), all(0.04));
}

TEST(DareduzivLevelMeterTest, EachFrameEasesTheShownHeightsToTheirTargets) {
  DareduzivLevelMeter meter([] { return 0.5; });
  meter.start();
  EXPECT_FALSE(meter.frame()) << "nothing to move at rest";
  meter.levelChanged(1.0);
  ASSERT_TRUE(meter.frame());
  EXPECT_NEAR(meter.shown()[8], 0.04 * 0.82 + 1.0 * 0.18, kNear);
  EXPECT_NEAR(meter.shown()[0], 0.04 * 0.82 + 0.3 * 0.18, kNear);
  int frames = 1;
  while (meter.frame()) ++frames;
  // It stops once a step would be 0.001 or less: within 0.0056 of the
  // target, after a bounded number of frames.
  EXPECT_LT(frames, 60);
  EXPECT_NEAR(meter.shown()[8], 1.0, 0.0056);
  EXPECT_LT(meter.shown()[8], 1.0);
  // Started again: every bar rests at once.
  meter.start();
  expectNear(meter.shown(), all(0.04));
}

TEST(HomeDareduzivPanelModelTest, TheMeterFollowsTheLevelOnlyWhileTheWaveformShows) {
  HomeDareduzivPanelModel model([] { return 0.5; });
  DareduzivState state;
  state.status = DareduzivStatus::active;
  state.sttUpstream = SttUpstreamState::connected;
  state.audioLevel = 1.0;
  model.show(state);
  model.levelFrame();
  ASSERT_EQ(model.levels().size(), 16);
  EXPECT_GT(model.levels()[8], 0.04);

  // The link reconnecting shows the degraded warning: the meter stands.
  const double before = model.levels()[8];
  state.sttUpstream = SttUpstreamState::reconnecting;
  model.show(state);
  model.levelFrame();
  EXPECT_EQ(model.levels()[8], before);

  // Back to the waveform: the meter starts again from rest, then follows.
  state.sttUpstream = SttUpstreamState::connected;
  model.show(state);
  EXPECT_NEAR(model.levels()[8], 0.04, kNear);
  model.levelFrame();
  EXPECT_GT(model.levels()[8], 0.04);
}

}  // namespace
}  // namespace app
