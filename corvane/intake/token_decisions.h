#pragma once
// The decisions of the token path as pure functions of what it has read:
// what an arriving token does to the timers and the buffer before it is
// appended (early commits), and what the appended buffer's end means for the
// commit (boundary outcomes). The caller reads the buffer, the detector and
// the scheduler, asks here, and acts; nothing here has side effects.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "corvane/records/models.h"

namespace corvane {

// ---------------------------------------------------------------------------
// Before the append

// The token continues the word before it: non-empty and its first character
// is neither a space nor a tab (a leading line feed counts as glued).
bool is_glued_token(std::u32string_view text);

// The first whitespace-separated word of the stripped token, lower-cased,
// attached punctuation kept; empty for a token of whitespace only.
std::u32string first_token_word(std::u32string_view text);

// Non-empty and, once stripped, made only of ".,;:!?-" (whitespace alone
// counts too).
bool is_pure_punct_token(std::u32string_view text);

// What a soft-punctuation dispatch that is alive does with an arriving token.
enum class SoftPunctOnToken {
  KEEP,              // the task runs on over the grown buffer
  CANCEL,            // the task is dropped, nothing is committed
  COMMIT_BEFORE,     // the task is dropped and the buffer commits as a comma first
};
struct SoftPunctTokenFacts {
  bool task_pending = false;
  bool awaiting_confirmation = false;
  PauseState pause_state = PauseState::SPEAKING;
  std::int64_t words = 0;
  std::int64_t fire_during_speech_min_words = 6;
  bool glued = false;
  bool sync_slice = false;
  // The token's first word starts a voice command.
  bool command_word = false;
};
SoftPunctOnToken soft_punct_on_token(const SoftPunctTokenFacts& facts);

// A pending command-continuation hold was cancelled by a token that starts a
// new word: the deferred boundary was real and the buffer commits with it.
bool continuation_hold_confirmed(bool sync_slice, bool had_hold, bool glued, bool has_last_boundary_kind);

// The first word that splits the buffer before it: in final-only mode only
// the words of commands the app executes, otherwise any command first word.
bool is_pre_command_word(const std::u32string& first_word, bool final_only,
                         const std::set<std::u32string>& all_first_words,
                         const std::set<std::u32string>& action_first_words);

struct PreCommandSplitFacts {
  bool sync_slice = false;
  bool command_word = false;  // by is_pre_command_word
  bool glued = false;
  bool raw_non_empty = false;
  bool eligible_boundary = false;
  bool unclosed_brackets = false;
};
bool splits_before_command(const PreCommandSplitFacts& facts);

struct WordCountCommitFacts {
  bool sync_slice = false;
  bool final_only = false;
  PauseState pause_state = PauseState::SPEAKING;
  bool glued = false;
  bool command_word = false;
  bool raw_non_empty = false;
  // The detector's word-count gate for the buffer.
  bool gate_open = false;
};
bool word_count_commit_before(const WordCountCommitFacts& facts);


// ---------------------------------------------------------------------------
// After the append: a sentence end (".!?:;" or a line break) at the end of
// the formatted buffer

struct SentenceEndFacts {
  PauseState pause_state = PauseState::SPEAKING;
  bool ends_in_line_break = false;
  // The raw text's last words begin a longer command and its hold is active.
  bool incomplete_command_prefix = false;
  bool complete_command = false;
  // A voice command wrote the mark, not the recogniser.
  bool command_produced_mark = false;
  // The whole buffer is one punctuation command word.
  bool single_word_punct_command = false;
  bool hold_active = false;
  // The detector's can_dispatch_sentence_end_during_speech: enough words,
  // old enough, no hold.
  bool ready_during_speech = false;
  bool unclosed_brackets = false;
  std::int64_t words = 0;
  std::int64_t age_ms = 0;
  bool final_only = false;
  std::int64_t sentence_end_min_words = 6;
  std::int64_t sentence_end_min_age_ms = 850;
};

enum class BoundaryAction {
  NONE,               // recorded or left for the timers
  COMMIT,             // commit now with the boundary's kind
  CONTINUATION_HOLD,  // the 150 ms command-continuation hold
  WORD_COUNT_SETTLE,  // arm the word-count settle when it applies
};

// Which debug line tells the decision; the branches that commit a plain
// sentence end write none.
enum class SentenceEndNote {
  NONE,
  NEWLINE_PREFIX_GATED,   // "GATED newline dispatch — incomplete command prefix ..."
  BYPASS_SPEAKING,        // "Full-command match bypass (speaking): ..."
  BYPASS_TRAILING,        // "Full-command match bypass (trailing): ..."
  BYPASS_PAUSED,          // "Full-command match bypass: ..."
  CONTINUATION_SPEAKING,  // "DEFERRED command-produced ... during speech ... — continuation hold"
  GATED_SPEAKING,         // "GATED sentence_end during speech ...: <reason>"
  DEFERRED_TRAILING,      // "DEFERRED ... during TRAILING ... — waiting for VAD pause"
  GATED_HOLD,             // "GATED ... dispatch — hold active ..."
  DEFERRED_SUBWORD,       // "DEFERRED command-produced ... — waiting for possible subword continuation"
};

struct SentenceEndDecision {
  bool record = false;                 // record the boundary on the buffer
  bool mark_command_produced = false;  // before the action
  bool drain = false;                  // drain the timers before the commit
  BoundaryAction action = BoundaryAction::NONE;
  SentenceEndNote note = SentenceEndNote::NONE;
  // Why a sentence end during speech is held ("command_produced", ...);
  // empty otherwise.
  std::string gated_reason = {};

  bool operator==(const SentenceEndDecision&) const = default;
};

SentenceEndDecision decide_sentence_end(const SentenceEndFacts& facts);

// Without a boundary: late text in a soft or hard pause re-arms the pause
// dispatch, then the buffer goes to the soft-punctuation dispatch or the
// word-count settle.
struct NoBoundaryDecision {
  bool rearm_pause_dispatch = false;
  BoundaryKind pause_kind = BoundaryKind::SOFT_PAUSE;
  bool schedule_soft_punct = false;
  bool word_count_settle = false;

  bool operator==(const NoBoundaryDecision&) const = default;
};

NoBoundaryDecision decide_without_boundary(PauseState pause_state, bool raw_blank, bool soft_punct_eligible,
                                           bool final_only);

}  // namespace corvane
