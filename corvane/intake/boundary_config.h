#pragma once
// The timing and threshold knobs of commit-boundary detection. One record
// per engine, shared by the boundary detector, the token intake and the
// dispatch scheduler, each of which reads it at every decision: a field
// written in place is seen by all of them at their next decision. Every
// field is one integer, read and written whole; nothing locks it.
//
// Durations are milliseconds, counts are words.
#include <cstdint>

namespace corvane {

struct BoundaryConfig {
  // Quiet time after the last append before the soft-punctuation commit
  // (while not speaking) and the maximum-age backstop treat the buffer as
  // settled. PENDING_STABLE_MS, 0..5000.
  std::int64_t pending_stable_ms = 120;
  // From a detected pause to the first look of the pause dispatch.
  // PAUSE_DISPATCH_DEBOUNCE_MS, 0..2000.
  std::int64_t pause_dispatch_debounce_ms = 50;
  // Quiet time required after a token that continued a word.
  // LLM_IN_WORD_CONTINUATION_HOLD_MS, 0..5000.
  std::int64_t in_word_continuation_hold_ms = 450;
  // How far past its threshold the maximum-age backstop may wait for the
  // buffer to settle. LLM_SPEAKING_MAX_AGE_OVERRUN_MS, 0..5000.
  std::int64_t max_age_speaking_overrun_ms = 500;
  // How far past its threshold the backstop waits on an unfinished
  // fragment. LLM_MAX_AGE_FRAGMENT_GRACE_MS, 0..5000.
  std::int64_t max_age_fragment_grace_ms = 900;
  // How long a hard-pause dispatch waits for a fragment to resolve.
  // LLM_HARD_PAUSE_FRAGMENT_GRACE_MS, 0..2000.
  std::int64_t hard_pause_fragment_grace_ms = 350;
  // Fewest words and least age for a sentence end while speaking.
  // LLM_SENTENCE_END_MIN_WORDS 0..100, LLM_SENTENCE_END_MIN_AGE_MS 0..30000.
  std::int64_t sentence_end_min_words = 6;
  std::int64_t sentence_end_min_age_ms = 850;
  // The command hold, and the hold while the buffer ends with a multi-word
  // starter phrase. COMMAND_HOLD_MS, COMMAND_STARTER_PHRASE_HOLD_MS, 0..5000.
  std::int64_t command_hold_ms = 900;
  std::int64_t command_starter_phrase_hold_ms = 1800;
  // The unit and digit-slash holds. UNIT_HOLD_MS, DIGIT_SLASH_HOLD_MS,
  // 0..5000.
  std::int64_t unit_hold_ms = 800;
  std::int64_t digit_slash_hold_ms = 800;
  // Soft-punctuation commit: first look after scheduling, the window in which
  // the next token confirms or cancels it while speaking, and its longest
  // wait for a continuation. SOFT_PUNCT_HOLD_MS,
  // SOFT_PUNCT_SPEAKING_CONFIRMATION_MS, SOFT_PUNCT_CONTINUATION_HOLD_MS,
  // 0..2000.
  std::int64_t soft_punct_hold_ms = 250;
  std::int64_t soft_punct_speaking_confirmation_ms = 200;
  std::int64_t soft_punct_continuation_hold_ms = 150;
  // Fewest words for a soft-punctuation commit while not speaking and while
  // speaking. SOFT_PUNCT_MIN_WORDS, SOFT_PUNCT_FIRE_DURING_SPEECH_MIN_WORDS,
  // 1..100.
  std::int64_t soft_punct_min_words = 3;
  std::int64_t soft_punct_fire_during_speech_min_words = 6;
  // Base word count of the streaming word-count commit.
  // SPEAKING_WORD_COMMIT_THRESHOLD, 2..50.
  std::int64_t speaking_word_commit_threshold = 3;
  // Least buffer age, and quiet time since the last append, for a pause
  // commit. MIN_PAUSE_COMMIT_AGE_MS, PAUSE_TOKEN_STABLE_MS, 0..5000.
  std::int64_t min_pause_commit_age_ms = 700;
  std::int64_t pause_token_stable_ms = 500;

  // Every field from its environment variable: unset or unparsable gives
  // the default, out-of-range values are clamped, nothing is logged.
  static BoundaryConfig from_env();

  bool operator==(const BoundaryConfig&) const = default;
};

}  // namespace corvane
