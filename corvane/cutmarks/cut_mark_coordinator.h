#pragma once
// The per-press state between recognition tokens and the commits they
// build: stages the audio clock a final token carries, spends it on the
// turn's last commit (where the shadow's mark is kept, replaced or
// inserted), settles what the previous cut left on the commit after it
// (carrying the partial's connecting mark only when the shadow heard no
// mark and speech resumed within 700 ms), and remembers the mark each turn
// took so the turn reconcile can place it again.
//
// A turn whose words all left before its final (the word-count settle sent
// them, so the final adds none and builds no turn-end commit) still has its
// cut judged: on the turn's reconcile, which then carries the shadow's mark,
// or, with no reconcile to carry it, as a mark that could not be placed.
// Positions are on the ring's capture clock. Event loop only (under a loop
// check); logs carry no transcript text.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/audio/speech_timeline.h"
#include "corvane/cutmarks/cut_mark_placement.h"
#include "corvane/cutmarks/cut_mark_tally.h"
#include "corvane/cutmarks/loop_bound.h"
#include "corvane/records/models.h"

namespace corvane {

// Speech must resume this soon after a cut for a connecting mark to carry.
inline constexpr std::int64_t RESUME_WITHIN_MS = 700;
// The shortest voiced run that counts as resumed speech (three 32 ms
// voice-activity frames).
inline constexpr std::int64_t RESUME_MIN_RUN_MS = 96;
// How many turns' placed marks are remembered.
inline constexpr std::size_t TURN_MARK_MEMORY = 16;

class CutMarkCoordinator final : public LoopBound {
 public:
  // `timeline` is shared with the voice-activity stage and must outlive
  // this; `apply_mark` gives a turn-end commit the shadow's mark.
  explicit CutMarkCoordinator(const audio::SpeechTimeline& timeline,
                              TrailingMarkApplier apply_mark = apply_trailing_mark);

  // A new press: nothing staged, no previous cut, no remembered marks and
  // a new tally (the old one stays with whoever holds it).
  void reset();
  // Stages the clock of a final token that says where its turn was cut.
  void observe_token(const SttToken& token);
  // For every live commit before its hop: settles the previous cut on it,
  // then judges its own cut when it ends a turn and a clock is staged.
  void before_commit(InjectCommit& commit);
  // After each final's handling: a clock no commit or reconcile spent is
  // dropped unjudged.
  void turn_sealed();
  // The turn's cut is staged and no turn-end commit spent it, and its
  // final carried the turn's words: the shadow's mark, when it heard one,
  // can only reach the page through the turn's reconcile.
  bool owes_trailing_mark(std::optional<std::int64_t> turn_order) const;
  // The mark the shadow confirmed at the turn's cut and its commit took.
  std::optional<std::u32string> turn_trailing_mark(std::optional<std::int64_t> turn_order) const;
  // The reconcile text of the turn with its commit's mark placed and made
  // spoken; positions behind a change move with it. A cut no commit spent
  // is judged on this text instead.
  std::pair<std::u32string, std::set<std::int64_t>> reconcile_trailing_mark(std::optional<std::int64_t> turn_order,
                                                                            std::u32string text,
                                                                            std::set<std::int64_t> positions);
  base::Json stats() const;
  // The current press's tally, the object the press block holds.
  const std::shared_ptr<CutMarkTally>& tally() const { return tally_; }

 private:
  struct PreviousCut {
    TurnAudioClock clock;
    std::optional<std::int64_t> turn_order;
    bool trailing_mark_settled = false;
    std::u32string placed_mark;
  };

  void settle_previous_cut(InjectCommit& commit);
  // Spends the staged clock on `commit`, the turn's end, with `apply_mark`.
  void judge_turn_end(InjectCommit& commit, const TrailingMarkApplier& apply_mark);
  void remember_turn_mark(std::optional<std::int64_t> turn_order, const std::u32string& mark);
  bool speech_resumed_after(const TurnAudioClock& clock) const;
  void count_reconcile_action(std::string_view action);

  const audio::SpeechTimeline& timeline_;
  TrailingMarkApplier apply_mark_;
  std::optional<TurnAudioClock> pending_clock_;
  std::optional<std::int64_t> pending_turn_order_;
  // The staged clock's final carried the turn's words.
  bool pending_turn_has_words_ = false;
  std::optional<PreviousCut> previous_cut_;
  // Turn order -> mark, oldest first.
  std::vector<std::pair<std::int64_t, std::u32string>> turn_marks_;
  std::shared_ptr<CutMarkTally> tally_ = std::make_shared<CutMarkTally>();
};

}  // namespace corvane
