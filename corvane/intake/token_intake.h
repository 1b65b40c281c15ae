#pragma once
// The token path: what every recognition token of the current session does
// to the pending buffer and the commit timers. Before the append it settles
// the timers that wait for this very token and may commit the buffer ahead
// of it (a soft-punctuation confirmation, a continuation hold, a split
// before a command word, the word-count streaming commit); after the append
// it decides what the buffer's new end means for the commit: a commit at
// once, a boundary recorded for a later event, or a timer. A final token
// then flushes the turn when the provider's end of turn is the commit
// boundary, and seals the turn's timing. A text-bearing slice of sync-slice
// recognition is a finished transcript instead: it is held, dropped or
// committed at once, and never flushes or seals a turn.
//
// The decisions themselves are the pure functions of token_decisions.h;
// this class reads the buffer, the detector and the scheduler, asks them,
// and acts. Everything runs on the engine's loop, one token at a time, and
// never waits: the timers it arms run on the same loop after it returns.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "corvane/intake/command_hold.h"
#include "corvane/intake/commit_boundary.h"
#include "corvane/intake/direct_commit.h"
#include "corvane/intake/dispatch_scheduler.h"
#include "corvane/intake/pending_buffer_manager.h"
#include "corvane/intake/structural_isolation.h"
#include "corvane/intake/sync_slice_holds.h"
#include "corvane/records/models.h"

namespace corvane {

// How the session's recognition commits, as the mode refresh left it; read
// afresh for every token.
struct TokenModes {
  // The client posts closed audio slices, each arriving as one token.
  bool sync_slice = false;
  // Nothing of a turn but immediate commands commits before its end.
  bool final_only = false;
  // The provider's end of turn is the commit boundary.
  bool dez_endpointing = false;
  // Each turn is reconciled or sealed at its end.
  bool turn_replace = false;
  // The word-count settle's quiet window; 0 switches it off.
  std::int64_t word_count_settle_ms = 0;
};

// Lower-case first words of the registry's commands, without the
// contextual candidates: every command, the commands the app executes, and
// the single-word punctuation commands.
struct CommandFirstWords {
  std::set<std::u32string> all = {};
  std::set<std::u32string> action = {};
  std::set<std::u32string> punct = {};
};

// What the token path reports to the rest of the engine. Each call is the
// engine's to make safe: none of them may reach back into the token path.
class TokenIntakeHost {
 public:
  virtual ~TokenIntakeHost() = default;
  // Every token, text or none: the idle clock.
  virtual void note_token_arrival() = 0;
  // A text-bearing token: the session's first-token time and its raw
  // recognised text.
  virtual void note_token_text(const SttToken& token) = 0;
  // The `stt.activity` event (its time and length, never the text),
  // submitted to the loop without waiting.
  virtual void emit_stt_activity(const SttToken& token) = 0;
  // The turn-timing tracker's view of the token, before anything else.
  virtual void turn_timing_on_token(const SttToken& token) = 0;
  // The turn's timing row may go out once its commits have been emitted.
  virtual void seal_turn(std::optional<std::int64_t> turn_order) = 0;
  // With turn replace on, a numbered token: the turn now receiving tokens,
  // which the live commits carry.
  virtual void note_token_turn(std::int64_t turn_order) = 0;
  // The turn whose first commit has already been dispatched.
  virtual std::optional<std::int64_t> turn_head_dispatched_for() const = 0;

  // The reconcile of a turn with the app. Until its owner fills it in, no
  // turn has carried words or a revision to reconcile, and reconciles and
  // seals go nowhere.
  //
  // The last turn reconciled or sealed.
  virtual std::optional<std::int64_t> last_reconciled_turn() const { return std::nullopt; }
  // The token with the words a command hold carried into its turn put back
  // in front of its transcripts; a carry taken here is used up.
  virtual SttToken with_reconcile_carry_prefix(const SttToken& token) { return token; }
  // The final revised what the app already shows of its turn.
  virtual bool should_emit_turn_reconcile(const SttToken&) { return false; }
  virtual void emit_turn_reconcile(const SttToken&) {}
  // The turn ended with nothing to replace.
  virtual void seal_unrevised_turn(std::optional<std::int64_t>) {}
};

class TokenIntake {
 public:
  struct Parts {
    PendingBufferManager* manager = nullptr;
    CommitBoundaryDetector* detector = nullptr;
    DispatchScheduler* scheduler = nullptr;
    DirectCommitter* committer = nullptr;
    StructuralCommandIsolator* isolator = nullptr;
    const Session* session = nullptr;
    TokenIntakeHost* host = nullptr;
    std::function<TokenModes()> modes = {};
    // The end-of-turn command hold; without one an end of turn always
    // commits.
    CommandHold* command_hold = nullptr;
    // The sync-slice rules; without them a sync slice is only set apart
    // from the pending words and takes the ordinary decision path.
    SyncSliceHolds* sync = nullptr;
  };

  // Throws std::invalid_argument when a part is missing.
  explicit TokenIntake(Parts parts);
  TokenIntake(const TokenIntake&) = delete;
  TokenIntake& operator=(const TokenIntake&) = delete;

  void set_command_words(CommandFirstWords words) { words_ = std::move(words); }
  const CommandFirstWords& command_words() const { return words_; }

  // The entry of a token: turn timing, the proxy's spellcheck verdict, the
  // decision path, then for a final token the end-of-turn flush and the
  // seal. A failure of the decision path on a final token is logged and the
  // flush and the seal still run; on any other token it propagates.
  void on_token(SttToken token);

  // The decision path alone: the append and the boundary decisions.
  void process_token(const SttToken& token);

  // Arms the word-count settle when the buffer already passes the gate.
  void schedule_word_count_settle();

  // The provider ended the turn: the timers that could race the flush are
  // cancelled, and a non-blank buffer leaves as one hard-pause commit
  // carrying the final's spellcheck verdict, unless it ends on a command
  // still waiting for its argument: then the command hold keeps it. In
  // final-only mode the commit carries the final's words when it can. With
  // turn replace the turn is then reconciled or sealed, once.
  void finalize_endpointed_turn(const SttToken& final_token);
  // Final-only mode with turn replace: the buffer's words become the
  // final transcript's (a streamed word the final dropped goes with them:
  // nothing of the turn is on screen yet). False, the buffer untouched,
  // without a turn order or a final transcript, for a blank buffer, or
  // when a command commit of the turn already went out and the buffer
  // holds only the rest.
  bool adopt_final_text(const SttToken& final_token);

 private:
  class CutHost;

  // A sync slice never glues onto the pending words: a slice that does not
  // start with a blank gets one, its ambiguous positions moving with it.
  void glue_slice_apart(SttToken& token) const;
  // Before a text-bearing slice is appended: a held selection that the
  // slice does not continue into a range leaves first.
  void sync_slice_before_append(SttToken& token);
  // After it: the speech in front of a forming command leaves, and the rest
  // is held, dropped as an echo of the last command, or committed.
  void sync_slice_after_append(const SttToken& token);

  // The steps before the append; false when the token ends there.
  bool settle_before_append(std::u32string_view text, bool glued, const std::u32string& first_word,
                            const TokenModes& modes);
  // The whole buffer's formatted text as the append returned it.
  FormattedText append(const SttToken& token, const TokenModes& modes);
  void decide_after_append(const TokenModes& modes, const FormattedText& tagged);
  void decide_sentence_end_now(const TokenModes& modes, BoundaryKind kind, const FormattedText& tagged);
  void record_boundary(BoundaryKind kind);
  void mark_command_produced() { parts_.manager->pending().is_command_produced = true; }
  void commit(std::optional<BoundaryKind> kind) { parts_.committer->dispatch_or_commit_direct(kind); }
  PendingBuffer& pending() { return parts_.manager->pending(); }
  // The formatted text when there is any, else the raw text.
  std::u32string regex_or_raw() const;

  Parts parts_;
  CommandFirstWords words_;
};

}  // namespace corvane
