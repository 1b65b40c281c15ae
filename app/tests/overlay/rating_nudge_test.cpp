/*
 * Follows the rating nudge from the session check to the stored opt-out. The nudge asks a scripted
 * policy about the session, the recording overlay host shows what reached the overlay, and the
 * store writes the opt-out into the world's preferences. Time moves only when a case advances the
 * world's clock, so each check comes after an advance that lets the pending work run. The last
 * case leaves the overlay out and makes the preference write throw, to see the failure returned
 * and the warning logged.
 */
#include "app/overlay/rating_nudge.h"

#include <gtest/gtest.h>

#include "app/tests/overlay/fakes/recording_overlay_host.h"

namespace {

using namespace std::chrono_literals;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

class ScriptedPolicy final : public app::RatingNudgePolicy {
 public:
  QCoro::Task<bool> checkSession(std::int64_t durationMs, std::int64_t wordCount) override {
    asked.emplace_back(durationMs, wordCount);
    co_return allow;
  }
  bool allow = true;
  std::vector<std::pair<std::int64_t, std::int64_t>> asked;
};

// The preferences whose writes can be made to fail.
class FailingPreferences final : public app::LocalPreferences {
 public:
  std::optional<base::Json> read(std::string_view) const override { return std::nullopt; }
  void write(std::string_view, base::Json) override { throw std::runtime_error("disk full"); }
  void remove(std::string_view) override {}
};

struct Nudge : ::testing::Test {
  // Members are built in this order, and runner, store and nudge are made from the ones above
  // them, so world and policy must stay first.
  app::test::OverlayWorld world;
  ScriptedPolicy policy;
  app::StorageRunner runner{world.logger};
  app::RatingNudgeStore store{world.preferences, runner};
  app::RatingNudge nudge{policy, store, world.engine, world.logger};
};

TEST_F(Nudge, TheOverlayShowsTheNudgeOnlyWhenThePolicyAllows) {
  // The refused pass comes first, while no nudge is up for s1; after an allowed pass the engine
  // would already report one as shown.
  for (const bool allow : {false, true}) {
    policy.allow = allow;
    world.host.calls.clear();
    app::test::Started shown(nudge.showForSession(60000, "s1", 120));
    world.clock.advance(50ms);
    EXPECT_TRUE(shown.done());
    EXPECT_EQ(world.host.callsOf("setOverlayRateNudge").size(), allow ? 1u : 0u);
    EXPECT_EQ(world.engine.isRateNudgeShownFor("s1"), allow);
  }
  EXPECT_EQ(policy.asked.front(), std::make_pair(std::int64_t{60000}, std::int64_t{120}));
}

TEST_F(Nudge, DismissingWithOptOutStoresItAndClearsTheNudgeAtOnce) {
  app::test::Started shown(nudge.showForSession(60000, "s1", 120));
  world.clock.advance(50ms);
  // Forgets the calls made while showing, so the hideOverlay count covers the dismissal alone.
  world.host.calls.clear();
  world.forward("dismissRateNudge", ChannelMap{{"optOut", true}});
  world.clock.advance(0ms);
  EXPECT_EQ(world.preferences.read(app::kRatingNudgeOptedOutKey), base::Json(true));
  EXPECT_FALSE(world.engine.isRateNudgeShownFor("s1"));
  EXPECT_EQ(world.host.callsOf("hideOverlay").size(), 1u);
}

TEST_F(Nudge, DismissingWithoutOptOutStoresNothing) {
  world.forward("dismissRateNudge", ChannelMap{});
  // An empty optional is expected, so even a stored false would fail here.
  EXPECT_FALSE(world.preferences.read(app::kRatingNudgeOptedOutKey));
}

TEST(NudgeStore, AFailedWriteIsLoggedAsTheStorageRunnerDoes) {
  FailingPreferences preferences;
  app::test::CapturingLogger logger;
  app::StorageRunner runner(logger);
  app::RatingNudgeStore store(preferences, runner);
  const app::Outcome<app::Unit> stored = store.setNudgeOptedOut();
  ASSERT_FALSE(stored.ok());
  // The returned message leaves out the exception's text; "disk full" is found only in the logged
  // warning.
  EXPECT_EQ(app::toUtf8(stored.failure().message()), "storage: setNudgeOptedOut failed");
  const auto warnings = logger.at(app::test::LogEntry::Level::warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].tag, "StorageRunner");
  EXPECT_EQ(warnings[0].code, "storage_operation_failed");
  EXPECT_EQ(warnings[0].message, "storage: setNudgeOptedOut failed \u2014 disk full");
}

}  // namespace
