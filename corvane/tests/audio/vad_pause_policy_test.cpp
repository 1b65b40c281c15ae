// The pause report policy: parsing the proxy's announcement, the local pin,
// the full report table armed and unarmed, and the armed floor from the
// environment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/audio/vad_pause_policy.h"
#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

using base::Json;
using platform::env::ScopedEnv;
using P = VadPauseReportPolicy;

TEST(VadPauseReportPolicyParse, AcceptsOnlyTheFourWireTextsTrimmedAndCaseFolded) {
  struct Case {
    Json raw;
    P expected;
  };
  // Anything but the four texts means off and raises no error: null, numbers, booleans, unknown
  // words, and an array even when it holds a valid text.
  const std::vector<Case> cases = {
      {Json("  SOFT_Pause\t"), P::SOFT_PAUSE}, {Json("hard_pause"), P::HARD_PAUSE}, {Json("long_turn"), P::LONG_TURN},
      {Json("off"), P::OFF},                   {Json(nullptr), P::OFF},             {Json(""), P::OFF},
      {Json("server"), P::OFF},                {Json("always"), P::OFF},            {Json(3), P::OFF},
      {Json(true), P::OFF},                    {Json::array({"soft_pause"}), P::OFF},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_vad_pause_report_policy(c.raw), c.expected) << c.raw.dump();
  EXPECT_FALSE(is_on(P::OFF));
  EXPECT_TRUE(is_on(P::LONG_TURN));
  EXPECT_TRUE(is_on(P::HARD_PAUSE));
  EXPECT_TRUE(is_on(P::SOFT_PAUSE));
}

TEST(ResolvePausePolicy, FollowsTheProxyUnlessPinnedLocally) {
  struct Case {
    std::optional<std::string> pin;
    std::optional<Json> announced;
    P expected;
  };
  // An empty pin and "server", in any case and with spaces around it, defer to the announcement,
  // and without one the result is off. A valid pin wins over the announcement. An unknown pin such
  // as "sometimes" turns reporting off and does not fall back to the proxy, so a misspelt pin
  // silences the reports.
  const std::vector<Case> cases = {
      {std::nullopt, Json("hard_pause"), P::HARD_PAUSE},
      {std::nullopt, std::nullopt, P::OFF},
      {"", Json("hard_pause"), P::HARD_PAUSE},
      {"  SERVER ", Json("hard_pause"), P::HARD_PAUSE},
      {"server", std::nullopt, P::OFF},
      {"long_turn", Json("soft_pause"), P::LONG_TURN},
      {" Soft_Pause", std::nullopt, P::SOFT_PAUSE},
      {"sometimes", Json("soft_pause"), P::OFF},
      {"sometimes", std::nullopt, P::OFF},
  };
  for (const Case& c : cases) {
    ScopedEnv env{{"STT_VAD_PAUSE_REPORT_POLICY", c.pin}};
    // Points into the table, which outlives the call. Null stands for a proxy that announced
    // nothing.
    const Json* announced = c.announced ? &*c.announced : nullptr;
    EXPECT_EQ(resolve_pause_policy(announced), c.expected)
        << c.pin.value_or("<unset>") << " / " << (announced ? announced->dump() : "<none>");
  }
}

TEST(ShouldReport, TableWithTheDefaultFloor) {
  // The last four are reported by no row. States are compared exactly, unlike the policy texts:
  // "HARD_PAUSE" and " soft_pause" don't count as the states they resemble.
  const std::vector<std::string> states = {"trailing", "short_pause", "soft_pause", "hard_pause", "stop",
                                           "speaking", "HARD_PAUSE",  " soft_pause", "other"};
  struct Row {
    P policy;
    bool armed;
    std::vector<bool> expected;  // per state above
  };
  // Unarmed, each policy adds a shallower pause: long turn reports stop alone, hard pause adds
  // hard_pause, soft pause adds soft_pause. Armed, the three rows are alike, since the floor
  // decides in place of the policy. Stop is reported there as well although the armed set doesn't
  // contain it, and off stays silent either way.
  const std::vector<Row> rows = {
      {P::OFF, false, {false, false, false, false, false, false, false, false, false}},
      {P::OFF, true, {false, false, false, false, false, false, false, false, false}},
      {P::LONG_TURN, false, {false, false, false, false, true, false, false, false, false}},
      {P::HARD_PAUSE, false, {false, false, false, true, true, false, false, false, false}},
      {P::SOFT_PAUSE, false, {false, false, true, true, true, false, false, false, false}},
      {P::LONG_TURN, true, {false, true, true, true, true, false, false, false, false}},
      {P::HARD_PAUSE, true, {false, true, true, true, true, false, false, false, false}},
      {P::SOFT_PAUSE, true, {false, true, true, true, true, false, false, false, false}},
  };
  // The floor is passed in, so the table doesn't depend on what the environment holds.
  const PauseStateSet armed_set = armed_reportable_states("short_pause");
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < states.size(); ++i) {
      EXPECT_EQ(should_report(row.policy, states[i], row.armed, armed_set), row.expected[i])
          << wire_value(row.policy) << (row.armed ? " armed " : " unarmed ") << states[i];
    }
  }
}

TEST(ShouldReport, ArmedFloorDecidesAloneWhileArmed) {
  const PauseStateSet trailing = armed_reportable_states("trailing");
  for (P policy : {P::LONG_TURN, P::HARD_PAUSE, P::SOFT_PAUSE}) {
    EXPECT_TRUE(should_report(policy, "trailing", true, trailing)) << wire_value(policy);
  }
  // Arming doesn't switch on a policy that is off.
  EXPECT_FALSE(should_report(P::OFF, "trailing", true, trailing));
  const PauseStateSet hard = armed_reportable_states("hard_pause");
  // A deep floor can also narrow the reports: with hard_pause as the floor the soft policy keeps
  // quiet about soft_pause while armed, and reports it again once unarmed.
  EXPECT_FALSE(should_report(P::SOFT_PAUSE, "soft_pause", true, hard));
  EXPECT_TRUE(should_report(P::SOFT_PAUSE, "soft_pause", false, hard));
}

TEST(ArmedReportableStates, FloorAndEveryDeeperDepth) {
  struct Case {
    std::optional<std::string> env;
    std::optional<std::string> min_state;
    PauseStateSet expected;
  };
  const PauseStateSet all = {"trailing", "short_pause", "soft_pause", "hard_pause"};
  const PauseStateSet from_short = {"short_pause", "soft_pause", "hard_pause"};
  // A valid argument wins over the environment, as in the third case. An argument that is no pause
  // depth, such as "stop", is passed over and the environment decides. If that is unset, empty or
  // no depth either, the floor is short_pause. Text from the environment is trimmed and
  // case-folded first, so " TRAILING " gives all four.
  const std::vector<Case> cases = {
      {std::nullopt, "trailing", all},
      {std::nullopt, "short_pause", from_short},
      {"trailing", "soft_pause", {"soft_pause", "hard_pause"}},
      {std::nullopt, "hard_pause", {"hard_pause"}},
      {std::nullopt, std::nullopt, from_short},
      {" TRAILING ", std::nullopt, all},
      {"trailing", "stop", all},
      {"stop", std::nullopt, from_short},
      {"speaking", std::nullopt, from_short},
      {"", std::nullopt, from_short},
  };
  for (const Case& c : cases) {
    ScopedEnv env{{"STT_VAD_ARMED_REPLY_STATE", c.env}};
    // The call without an argument is a path of its own, on which the environment alone sets the
    // floor.
    const PauseStateSet got = c.min_state ? armed_reportable_states(*c.min_state) : armed_reportable_states();
    EXPECT_EQ(got, c.expected) << c.env.value_or("<unset>") << " / " << c.min_state.value_or("<none>");
  }
  // The name comes back in lower case, the form the exact comparison of states needs.
  ScopedEnv env{{"STT_VAD_ARMED_REPLY_STATE", "Soft_Pause"}};
  EXPECT_EQ(armed_reply_state(), "soft_pause");
}

}  // namespace
}  // namespace corvane
