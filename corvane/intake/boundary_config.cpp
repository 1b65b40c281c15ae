#include "corvane/intake/boundary_config.h"

#include <string_view>

#include "corvane/config/config.h"

namespace corvane {

namespace {

// One knob: the field it fills, its variable, and its inclusive range.
struct Knob {
  std::int64_t BoundaryConfig::*field;
  std::string_view env;
  std::int64_t low;
  std::int64_t high;
};

constexpr Knob kKnobs[] = {
    {&BoundaryConfig::pending_stable_ms, "PENDING_STABLE_MS", 0, 5000},
    {&BoundaryConfig::pause_dispatch_debounce_ms, "PAUSE_DISPATCH_DEBOUNCE_MS", 0, 2000},
    {&BoundaryConfig::in_word_continuation_hold_ms, "LLM_IN_WORD_CONTINUATION_HOLD_MS", 0, 5000},
    {&BoundaryConfig::max_age_speaking_overrun_ms, "LLM_SPEAKING_MAX_AGE_OVERRUN_MS", 0, 5000},
    {&BoundaryConfig::max_age_fragment_grace_ms, "LLM_MAX_AGE_FRAGMENT_GRACE_MS", 0, 5000},
    {&BoundaryConfig::hard_pause_fragment_grace_ms, "LLM_HARD_PAUSE_FRAGMENT_GRACE_MS", 0, 2000},
    {&BoundaryConfig::sentence_end_min_words, "LLM_SENTENCE_END_MIN_WORDS", 0, 100},
    {&BoundaryConfig::sentence_end_min_age_ms, "LLM_SENTENCE_END_MIN_AGE_MS", 0, 30000},
    {&BoundaryConfig::command_hold_ms, "COMMAND_HOLD_MS", 0, 5000},
    {&BoundaryConfig::command_starter_phrase_hold_ms, "COMMAND_STARTER_PHRASE_HOLD_MS", 0, 5000},
    {&BoundaryConfig::unit_hold_ms, "UNIT_HOLD_MS", 0, 5000},
    {&BoundaryConfig::digit_slash_hold_ms, "DIGIT_SLASH_HOLD_MS", 0, 5000},
    {&BoundaryConfig::soft_punct_hold_ms, "SOFT_PUNCT_HOLD_MS", 0, 2000},
    {&BoundaryConfig::soft_punct_speaking_confirmation_ms, "SOFT_PUNCT_SPEAKING_CONFIRMATION_MS", 0, 2000},
    {&BoundaryConfig::soft_punct_continuation_hold_ms, "SOFT_PUNCT_CONTINUATION_HOLD_MS", 0, 2000},
    {&BoundaryConfig::soft_punct_min_words, "SOFT_PUNCT_MIN_WORDS", 1, 100},
    {&BoundaryConfig::soft_punct_fire_during_speech_min_words, "SOFT_PUNCT_FIRE_DURING_SPEECH_MIN_WORDS", 1, 100},
    {&BoundaryConfig::speaking_word_commit_threshold, "SPEAKING_WORD_COMMIT_THRESHOLD", 2, 50},
    {&BoundaryConfig::min_pause_commit_age_ms, "MIN_PAUSE_COMMIT_AGE_MS", 0, 5000},
    {&BoundaryConfig::pause_token_stable_ms, "PAUSE_TOKEN_STABLE_MS", 0, 5000},
};

}  // namespace

BoundaryConfig BoundaryConfig::from_env() {
  const BoundaryConfig defaults;
  BoundaryConfig config;
  for (const Knob& knob : kKnobs) {
    config.*knob.field = env_int(knob.env, defaults.*knob.field, knob.low, knob.high);
  }
  return config;
}

}  // namespace corvane
