/*
 * Checks how BoundaryConfig::from_env turns environment variables into a record of integer
 * settings. Both tests first clear the known variables with all_unset(), so values set on the
 * machine cannot leak in, and then compare whole records as well as single fields. The environment
 * belongs to the whole process, so these tests must not run beside other threads that read or
 * change it.
 */
#include "corvane/intake/boundary_config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/tests/fakes/scoped_env.h"

namespace corvane {
namespace {

using platform::env::ScopedEnv;

// Every variable the record reads, unset.
ScopedEnv::Vars all_unset() {
  // nullopt means unset, which differs from an empty value. A setting added to the record needs
  // its name here too, or the tests would pick up whatever the machine has set.
  ScopedEnv::Vars vars;
  for (const char* name :
       {"PENDING_STABLE_MS", "PAUSE_DISPATCH_DEBOUNCE_MS", "LLM_IN_WORD_CONTINUATION_HOLD_MS",
        "LLM_SPEAKING_MAX_AGE_OVERRUN_MS", "LLM_MAX_AGE_FRAGMENT_GRACE_MS", "LLM_HARD_PAUSE_FRAGMENT_GRACE_MS",
        "LLM_SENTENCE_END_MIN_WORDS", "LLM_SENTENCE_END_MIN_AGE_MS", "COMMAND_HOLD_MS",
        "COMMAND_STARTER_PHRASE_HOLD_MS", "UNIT_HOLD_MS", "DIGIT_SLASH_HOLD_MS", "SOFT_PUNCT_HOLD_MS",
        "SOFT_PUNCT_SPEAKING_CONFIRMATION_MS", "SOFT_PUNCT_CONTINUATION_HOLD_MS", "SOFT_PUNCT_MIN_WORDS",
        "SOFT_PUNCT_FIRE_DURING_SPEECH_MIN_WORDS", "SPEAKING_WORD_COMMIT_THRESHOLD", "MIN_PAUSE_COMMIT_AGE_MS",
        "PAUSE_TOKEN_STABLE_MS"}) {
    vars.emplace_back(name, std::nullopt);
  }
  return vars;
}

TEST(BoundaryConfig, UnsetEnvironmentGivesTheDefaults) {
  const ScopedEnv env(all_unset());
  const BoundaryConfig config = BoundaryConfig::from_env();
  EXPECT_EQ(config, BoundaryConfig{});
  // The values are matched to fields by position, so reordering the fields breaks this list. The
  // check above compares the defaults with themselves; this one pins the actual numbers.
  const BoundaryConfig expected{120, 50, 450, 500, 900, 350, 6, 850, 900, 1800,
                                800, 800, 250, 200, 150, 3,  6, 3,   700, 500};
  EXPECT_EQ(config, expected);
}

TEST(BoundaryConfig, ValuesAreParsedAndClamped) {
  struct Case {
    const char* name;
    std::optional<std::string> value;
    // A pointer to member lets one loop read, and later reset, a different field for each row.
    std::int64_t BoundaryConfig::*field;
    std::int64_t expected;
  };
  // A number out of range moves to the nearest bound: "-5" gives 0 and "60000" gives 30000. Text
  // that is not a whole number gives the default instead, so "2.5" yields 900, not 2. Surrounding
  // spaces and a leading plus are accepted.
  const Case cases[] = {
      {"SPEAKING_WORD_COMMIT_THRESHOLD", "1", &BoundaryConfig::speaking_word_commit_threshold, 2},
      {"SOFT_PUNCT_MIN_WORDS", "0", &BoundaryConfig::soft_punct_min_words, 1},
      {"SOFT_PUNCT_FIRE_DURING_SPEECH_MIN_WORDS", "500", &BoundaryConfig::soft_punct_fire_during_speech_min_words,
       100},
      {"LLM_SENTENCE_END_MIN_AGE_MS", "60000", &BoundaryConfig::sentence_end_min_age_ms, 30000},
      {"LLM_SENTENCE_END_MIN_WORDS", "0", &BoundaryConfig::sentence_end_min_words, 0},
      {"UNIT_HOLD_MS", "-5", &BoundaryConfig::unit_hold_ms, 0},
      {"PAUSE_DISPATCH_DEBOUNCE_MS", "2500", &BoundaryConfig::pause_dispatch_debounce_ms, 2000},
      {"LLM_HARD_PAUSE_FRAGMENT_GRACE_MS", "2001", &BoundaryConfig::hard_pause_fragment_grace_ms, 2000},
      {"DIGIT_SLASH_HOLD_MS", "5001", &BoundaryConfig::digit_slash_hold_ms, 5000},
      {"PENDING_STABLE_MS", " 300 ", &BoundaryConfig::pending_stable_ms, 300},
      {"COMMAND_HOLD_MS", "", &BoundaryConfig::command_hold_ms, 900},
      {"COMMAND_HOLD_MS", "abc", &BoundaryConfig::command_hold_ms, 900},
      {"COMMAND_HOLD_MS", "2.5", &BoundaryConfig::command_hold_ms, 900},
      {"COMMAND_HOLD_MS", "+1200", &BoundaryConfig::command_hold_ms, 1200},
      {"LLM_SPEAKING_MAX_AGE_OVERRUN_MS", "700", &BoundaryConfig::max_age_speaking_overrun_ms, 700},
      {"LLM_MAX_AGE_FRAGMENT_GRACE_MS", "100", &BoundaryConfig::max_age_fragment_grace_ms, 100},
      {"LLM_IN_WORD_CONTINUATION_HOLD_MS", "10", &BoundaryConfig::in_word_continuation_hold_ms, 10},
      // The six prefixed knobs are read under their prefixed names only.
      {"IN_WORD_CONTINUATION_HOLD_MS", "10", &BoundaryConfig::in_word_continuation_hold_ms, 450},
      {"SPEAKING_MAX_AGE_OVERRUN_MS", "10", &BoundaryConfig::max_age_speaking_overrun_ms, 500},
      {"MAX_AGE_FRAGMENT_GRACE_MS", "10", &BoundaryConfig::max_age_fragment_grace_ms, 900},
      {"HARD_PAUSE_FRAGMENT_GRACE_MS", "10", &BoundaryConfig::hard_pause_fragment_grace_ms, 350},
      {"SENTENCE_END_MIN_WORDS", "10", &BoundaryConfig::sentence_end_min_words, 6},
      {"SENTENCE_END_MIN_AGE_MS", "10", &BoundaryConfig::sentence_end_min_age_ms, 850},
  };
  for (const Case& c : cases) {
    // The order matters: everything is cleared first and the case's value is set on top.
    // Destruction runs in reverse, so the inner change is undone before the outer one.
    const ScopedEnv cleared(all_unset());
    const ScopedEnv env{{c.name, c.value}};
    const BoundaryConfig config = BoundaryConfig::from_env();
    EXPECT_EQ(config.*c.field, c.expected) << c.name << "=" << c.value.value_or("<unset>");
    // Nothing else moves.
    BoundaryConfig others = config;
    // With the tested field put back to its default, the record has to equal a default one; a
    // variable that also fed a second field would show up here.
    others.*c.field = BoundaryConfig{}.*c.field;
    EXPECT_EQ(others, BoundaryConfig{}) << c.name;
  }
}

}  // namespace
}  // namespace corvane
