// The commit profile per commit mode and recogniser, its knobs' clamps, and
// the remote voice-activity knobs with their ordering repair.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/session/engine_commit_profile.h"

namespace corvane {
namespace {

using base::Json;

// Checks two pure calculations by table: the commit profile built from environment knobs, and the
// pause knobs after a remote config is applied. Each row holds inputs and the whole expected
// result, and its name is printed on a mismatch. The environment is a map behind a lookup
// function, so no row touches the real process environment.
EnvLookup env_of(std::map<std::string, std::string> values) {
  // The closure owns the map, so the lookup stays valid after this function returns. A missing
  // name gives nullopt, which differs from a variable set to empty text.
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto found = values.find(std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(CommitModeProfile, EachModeTakesItsKnobsWithinTheirRanges) {
  struct Case {
    const char* name;
    bool final_only;
    bool coarse;
    std::map<std::string, std::string> env;
    // Empty braces in a row mean that no construction default was passed, which is not the same as
    // zero.
    std::optional<std::int64_t> default_age;
    std::optional<std::int64_t> default_speaking;
    // The order is pending age, pending age while speaking, then word-count settle time, all in
    // milliseconds.
    CommitProfile expected;
  };
  // In "partial clamps", 50 rises to 200, 99999 falls to 30000 and -5 rises to 0. The speaking age
  // is lifted to the plain age when shorter: 3000 becomes 4000, and 1200 becomes 1800 for the
  // other recogniser, which ignores the environment's 4000.
  const std::vector<Case> cases = {
      {"final-only default", true, true, {}, 1800, 2500, {10000, 10000, 0}},
      {"final-only clamped up", true, true, {{"U3PRO_FINAL_ONLY_MAX_PENDING_AGE_MS", "500"}}, {}, {}, {1000, 1000, 0}},
      {"final-only clamped down", true, false, {{"U3PRO_FINAL_ONLY_MAX_PENDING_AGE_MS", "90000"}}, {}, {},
       {60000, 60000, 0}},
      {"partial defaults", false, true, {}, 1800, 2500, {2800, 2900, 300}},
      {"partial, speaking never shorter", false, true,
       {{"U3PRO_MAX_PENDING_AGE_MS", "4000"}, {"U3PRO_MAX_PENDING_AGE_WHILE_SPEAKING_MS", "3000"}}, {}, {},
       {4000, 4000, 300}},
      {"partial clamps", false, true,
       {{"U3PRO_MAX_PENDING_AGE_MS", "50"},
        {"U3PRO_MAX_PENDING_AGE_WHILE_SPEAKING_MS", "99999"},
        {"U3PRO_WORD_COUNT_SETTLE_MS", "-5"}},
       {}, {}, {200, 30000, 0}},
      {"unreadable knob takes its default", false, true, {{"U3PRO_WORD_COUNT_SETTLE_MS", "soon"}}, {}, {},
       {2800, 2900, 300}},
      {"other recogniser, construction defaults", false, false, {{"U3PRO_MAX_PENDING_AGE_MS", "4000"}}, 1800, 1200,
       {1800, 1800, 0}},
      {"other recogniser, missing defaults", false, false, {}, {}, {}, {1500, 2200, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(commit_mode_profile(c.final_only, c.coarse, c.default_age, c.default_speaking, env_of(c.env)),
              c.expected)
        << c.name;
  }
}

TEST(RemotePauseKnobs, ValuesAreClampedAndAnUnreadableOneLeftAlone) {
  // Soft pause, hard pause and speech threshold, in that order; a knob that is absent or rejected
  // must keep its value from here.
  const PauseKnobs start{250.0, 700.0, 0.5};
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Json config;
    PauseKnobs expected;
  };
  // Clamping comes before the ordering repair: a hard pause of 20 becomes 100, so a soft pause of
  // 60 is already shorter and stays. When soft is not shorter, it becomes hard minus 50: 900
  // against 800 gives 750, and 200 against 100 gives 50.
  const std::vector<Case> cases = {
      {"not a map", Json::array({1, 2}), start},
      {"soft clamped", Json{{"vad_soft_pause_ms", 3000}, {"vad_hard_pause_ms", 4000}}, {2000.0, 4000.0, 0.5}},
      {"hard clamped", Json{{"vad_hard_pause_ms", 20}, {"vad_soft_pause_ms", 60}}, {60.0, 100.0, 0.5}},
      {"threshold text skipped, others applied", Json{{"vad_speech_threshold", "abc"}, {"vad_soft_pause_ms", 300}},
       {300.0, 700.0, 0.5}},
      {"numeric text", Json{{"vad_speech_threshold", "0.7"}}, {250.0, 700.0, 0.7}},
      {"null skipped", Json{{"vad_soft_pause_ms", nullptr}}, start},
      {"non-finite rejected", Json{{"vad_hard_pause_ms", "inf"}, {"vad_speech_threshold", "nan"}}, start},
      {"non-finite number rejected", Json{{"vad_soft_pause_ms", inf}}, start},
      {"soft behind hard repaired", Json{{"vad_soft_pause_ms", 900}, {"vad_hard_pause_ms", 800}},
       {750.0, 800.0, 0.5}},
      {"repair floor", Json{{"vad_soft_pause_ms", 200}, {"vad_hard_pause_ms", 100}}, {50.0, 100.0, 0.5}},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_remote_vad_knobs(c.config, start), c.expected) << c.name;
}

}  // namespace
}  // namespace corvane
