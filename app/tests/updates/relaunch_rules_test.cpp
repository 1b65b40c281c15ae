/*
 * Pins down two sets of rules with fixed inputs: when a staged update may trigger a relaunch, and
 * how a wake and the window state are read. The first test feeds a table of inputs to
 * decideRelaunchTrigger and expects either a trigger or nullopt. The second drives a WakeDetector
 * with hand-made times, then checks the window state and the launcher arguments built from it. No
 * real clock, window or process takes part.
 */
#include "app/updates/relaunch_rules.h"

#include <array>

#include <gtest/gtest.h>

namespace {

using app::Duration;
using app::RelaunchTrigger;

Duration minutes(std::int64_t m) { return Duration::seconds(m * 60); }

TEST(RelaunchRulesTest, ARelaunchWaitsForAQuietMomentAndNeverInterruptsADictation) {
  struct Case {
    const char* name;
    app::RelaunchInputs inputs;
    std::optional<RelaunchTrigger> trigger;
  };
  app::RelaunchInputs base;
  base.stagedIsNewer = true;
  base.sinceDictation = minutes(1);
  // Changes a copy of base, so a row states just what differs from it. The base has a newer
  // version staged and a dictation one minute ago, which is too recent for the quiet trigger.
  auto with = [&](auto change) {
    app::RelaunchInputs inputs = base;
    change(inputs);
    return inputs;
  };
  const std::array cases{
      Case{"idle 25 min, woke 2 min ago",
           with([](auto& i) { i.inputIdle = minutes(25), i.sinceWake = minutes(2); }), RelaunchTrigger::idle},
      Case{"idle 25 min, woke 30 s ago",
           with([](auto& i) { i.inputIdle = minutes(25), i.sinceWake = Duration::seconds(30); }), std::nullopt},
      Case{"required, no dictation", with([](auto& i) { i.required = true; }), RelaunchTrigger::required},
      Case{"required during dictation", with([](auto& i) { i.required = true, i.dictating = true; }), std::nullopt},
      Case{"not newer", with([](auto& i) { i.required = true, i.stagedIsNewer = false; }), std::nullopt},
      Case{"9 min quiet", with([](auto& i) { i.sinceDictation = minutes(9); }), std::nullopt},
      Case{"10 min quiet", with([](auto& i) { i.sinceDictation = minutes(10); }),
           RelaunchTrigger::noDareduziv},
      // Someone working in the app is not asked: the quiet alone decides.
      Case{"10 min quiet, the user active", with([](auto& i) { i.sinceDictation = minutes(10), i.inputIdle = Duration::seconds(5); }),
           RelaunchTrigger::noDareduziv},
      Case{"dictation running", with([](auto& i) { i.sinceDictation.reset(), i.inputIdle = minutes(5); }), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(app::decideRelaunchTrigger(c.inputs), c.trigger) << c.name;
}

TEST(RelaunchRulesTest, AGapOfTwoPollsIsAWakeAndTheWindowStateSetsTheLaunchersFlag) {
  app::WakeDetector wake;
  const auto at = [](std::int64_t s) { return app::TimePoint::local(s * 1'000'000); };
  wake.tick(at(0));
  wake.tick(at(60));
  EXPECT_FALSE(wake.lastWake());
  // 179 - 60 is 119 seconds, one short of the 120 that count as a wake.
  wake.tick(at(179));
  EXPECT_FALSE(wake.lastWake());
  // 299 - 179 is exactly 120 seconds, so the limit itself counts. The wake is dated to the tick
  // that noticed the gap, not to the tick before it.
  wake.tick(at(299));
  EXPECT_EQ(wake.lastWake(), at(299));

  using State = app::RelaunchWindowState;
  // Visibility is decided first: a window that is not visible is hidden even when the focus flag
  // is true.
  EXPECT_EQ(app::relaunchWindowState(false, true), State::hidden);
  EXPECT_EQ(app::relaunchWindowState(true, true), State::focused);
  EXPECT_EQ(app::relaunchWindowState(true, false), State::unfocused);
  EXPECT_EQ(app::relaunchArguments(42, State::hidden),
            (std::vector<std::string>{"--relaunch-after", "42", "--background"}));
  EXPECT_EQ(app::relaunchArguments(42, State::unfocused),
            (std::vector<std::string>{"--relaunch-after", "42", "--show-inactive"}));
  // A focused window adds no third argument, since the flags exist for the hidden and unfocused
  // cases.
  EXPECT_EQ(app::relaunchArguments(42, State::focused), (std::vector<std::string>{"--relaunch-after", "42"}));
}

}  // namespace
