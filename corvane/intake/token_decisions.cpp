/*
 * Maps facts about a token, the buffer and the current pause to decisions, without keeping state
 * or carrying anything out; acting on the result is left to the caller. Small text tests classify
 * the token, boolean rules settle whether to commit before it, and decide_sentence_end() or
 * decide_without_boundary() says what follows. In the longer functions the first matching branch
 * returns, so the order of the tests is part of the rule.
 */
#include "corvane/intake/token_decisions.h"

#include "base/unicode.h"

namespace corvane {

namespace uc = base::unicode;

bool is_glued_token(std::u32string_view text) {
  // A leading space or tab marks a new word. Empty text is not glued, but text that starts with a
  // line feed is.
  return !text.empty() && text.front() != U' ' && text.front() != U'\t';
}

std::u32string first_token_word(std::u32string_view text) {
  const std::u32string_view stripped = uc::strip(text);
  std::size_t end = 0;
  while (end < stripped.size() && !uc::is_whitespace(stripped[end])) ++end;
  // Punctuation stays attached: " Next, line" gives "next,". Blank text gives an empty word.
  return uc::to_lower(stripped.substr(0, end));
}

bool is_pure_punct_token(std::u32string_view text) {
  if (text.empty()) return false;
  // Whitespace-only text leaves nothing to reject here and so counts as punctuation; only truly
  // empty text was turned away above.
  for (const char32_t c : uc::strip(text)) {
    if (std::u32string_view(U".,;:!?-").find(c) == std::u32string_view::npos) return false;
  }
  return true;
}

SoftPunctOnToken soft_punct_on_token(const SoftPunctTokenFacts& f) {
  const bool keep = f.task_pending && f.pause_state == PauseState::SPEAKING &&
                    f.words >= f.fire_during_speech_min_words && !f.glued;
  if (!keep) return SoftPunctOnToken::CANCEL;
  // Sync slices keep the task even while it awaits confirmation, so the command-word choice below
  // concerns the other mode alone.
  if (f.sync_slice || !f.awaiting_confirmation) return SoftPunctOnToken::KEEP;
  // The task waits for exactly this token: a command word may still act on
  // the buffer, any other word shows the clause ended at the mark.
  return f.command_word ? SoftPunctOnToken::CANCEL : SoftPunctOnToken::COMMIT_BEFORE;
}

bool continuation_hold_confirmed(bool sync_slice, bool had_hold, bool glued, bool has_last_boundary_kind) {
  return !sync_slice && had_hold && !glued && has_last_boundary_kind;
}

bool is_pre_command_word(const std::u32string& first_word, bool final_only,
                         const std::set<std::u32string>& all_first_words,
                         const std::set<std::u32string>& action_first_words) {
  // The lookup is exact, so `first_word` must be in the same form as the set's entries.
  return (final_only ? action_first_words : all_first_words).contains(first_word);
}

bool splits_before_command(const PreCommandSplitFacts& f) {
  return !f.sync_slice && f.command_word && !f.glued && f.raw_non_empty && f.eligible_boundary &&
         !f.unclosed_brackets;
}

bool word_count_commit_before(const WordCountCommitFacts& f) {
  // Requires a word that is no command word, where splits_before_command() requires one, so the
  // same token cannot satisfy both.
  return !f.sync_slice && !f.final_only && f.pause_state == PauseState::SPEAKING && !f.glued && !f.command_word &&
         f.raw_non_empty && f.gate_open;
}

namespace {

bool brief_silence(PauseState state) { return state == PauseState::TRAILING || state == PauseState::SHORT_PAUSE; }

// Names one cause even when several apply, the first in this order. With 2 words and a minimum of
// 4 the text is "words=2<4"; age is what remains when the other tests do not match.
std::string gated_reason(const SentenceEndFacts& f) {
  if (f.command_produced_mark) return "command_produced";
  if (f.hold_active) return "command_hold";
  if (f.words < f.sentence_end_min_words) {
    return "words=" + std::to_string(f.words) + "<" + std::to_string(f.sentence_end_min_words);
  }
  return "age=" + std::to_string(f.age_ms) + "ms<" + std::to_string(f.sentence_end_min_age_ms) + "ms";
}

}  // namespace

SentenceEndDecision decide_sentence_end(const SentenceEndFacts& f) {
  SentenceEndDecision d;
  // A line break is handled before the pause state is looked at, so it commits even during speech
  // unless the buffer may still grow into a command.
  if (f.ends_in_line_break) {
    if (f.incomplete_command_prefix) {
      d.record = true;
      d.note = SentenceEndNote::NEWLINE_PREFIX_GATED;
      return d;
    }
    d.mark_command_produced = true;
    d.drain = true;
    d.action = BoundaryAction::COMMIT;
    return d;
  }

  if (f.pause_state == PauseState::SPEAKING) {
    // Set ahead of the branches, so each outcome during speech records the boundary, commits
    // included.
    d.record = true;
    if (f.complete_command) {
      d.mark_command_produced = true;
      d.drain = true;
      d.action = BoundaryAction::COMMIT;
      d.note = SentenceEndNote::BYPASS_SPEAKING;
      return d;
    }
    // An ordinary sentence commits during speech only if all of these hold; unlike the command
    // branch above, it sets no command mark.
    if (!f.final_only && f.ready_during_speech && !f.command_produced_mark && !f.unclosed_brackets) {
      d.drain = true;
      d.action = BoundaryAction::COMMIT;
      return d;
    }
    // A mark that came from a one-word punctuation command is held, as the next token may continue
    // the word.
    if (f.command_produced_mark && f.single_word_punct_command && !f.final_only) {
      d.mark_command_produced = true;
      d.action = BoundaryAction::CONTINUATION_HOLD;
      d.note = SentenceEndNote::CONTINUATION_SPEAKING;
      return d;
    }
    d.gated_reason = gated_reason(f);
    d.action = BoundaryAction::WORD_COUNT_SETTLE;
    d.note = SentenceEndNote::GATED_SPEAKING;
    return d;
  }

  // A brief silence commits nothing but a complete command; any other sentence end is recorded and
  // left for later.
  if (brief_silence(f.pause_state)) {
    if (f.complete_command) {
      d.mark_command_produced = true;
      d.drain = true;
      d.action = BoundaryAction::COMMIT;
      d.note = SentenceEndNote::BYPASS_TRAILING;
      return d;
    }
    d.record = true;
    d.note = SentenceEndNote::DEFERRED_TRAILING;
    return d;
  }

  // A soft or hard pause: the speaker has stopped, so only a hold or a mark
  // that may still grow into a word keeps the boundary open.
  if (f.complete_command) {
    // No drain is requested here, unlike the commits for a complete command during speech or a
    // brief silence.
    d.mark_command_produced = true;
    d.action = BoundaryAction::COMMIT;
    d.note = SentenceEndNote::BYPASS_PAUSED;
    return d;
  }
  // Tested before the mark, so a buffer with both an active hold and a command mark stays under
  // the hold.
  if (f.hold_active) {
    d.record = true;
    d.note = SentenceEndNote::GATED_HOLD;
    return d;
  }
  if (f.command_produced_mark) {
    d.action = BoundaryAction::CONTINUATION_HOLD;
    d.note = SentenceEndNote::DEFERRED_SUBWORD;
    return d;
  }
  d.action = BoundaryAction::COMMIT;
  return d;
}

NoBoundaryDecision decide_without_boundary(PauseState pause_state, bool raw_blank, bool soft_punct_eligible,
                                           bool final_only) {
  NoBoundaryDecision d;
  // Independent of the choice below: a soft or hard pause re-arms its dispatch only when there is
  // text to commit.
  if ((pause_state == PauseState::SOFT_PAUSE || pause_state == PauseState::HARD_PAUSE) && !raw_blank) {
    d.rearm_pause_dispatch = true;
    d.pause_kind = pause_state == PauseState::HARD_PAUSE ? BoundaryKind::HARD_PAUSE : BoundaryKind::SOFT_PAUSE;
  }
  // Exactly one of the two follow-ups is requested; final-only mode always takes the word-count
  // one.
  if (soft_punct_eligible && !final_only) {
    d.schedule_soft_punct = true;
  } else {
    d.word_count_settle = true;
  }
  return d;
}

}  // namespace corvane
