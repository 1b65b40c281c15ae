/*
 * Carries the audio clock of a turn's cut from the final token to the text that ends the turn, and
 * from there to the next commit. observe_token stages the clock; before_commit or
 * reconcile_trailing_mark spends it once, and turn_sealed drops it if neither did. The judged cut
 * then waits in previous_cut_ for the following commit, while the placed mark stays in turn_marks_
 * for a later reconcile. The order matters: a token must be observed before its commit, and the
 * turn sealed after both.
 */
#include "corvane/cutmarks/cut_mark_coordinator.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/json.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/cutmarks/cut_mark_placement.h"
#include "corvane/cutmarks/turn_cut_judgement.h"

namespace corvane {
namespace {

constexpr const char* kOwner = "cut-mark coordinator";
// What the verdict's log line names as the commit a cut was judged on when
// no commit ended the turn.
constexpr const char* kReconcile = "turn_reconcile";

bool is_blank(std::u32string_view text) {
  return std::all_of(text.begin(), text.end(), [](char32_t c) { return base::unicode::is_whitespace(c); });
}

// True when the turn already ends on a mark the shadow confirmed or the speaker voiced. The next
// commit then gets no connecting mark for that cut.
bool settles_trailing_mark(std::string_view action) {
  return is_placing_action(action) || action == ACTION_ALREADY_VOICED;
}

// Guards the upper end only, which is enough for the caller's positive 700: a position within 700
// of the maximum gives the maximum instead of overflowing.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
  return a + b;
}

std::string turn_label(std::optional<std::int64_t> turn_order) {
  return turn_order ? std::to_string(*turn_order) : std::string("None");
}

std::string mark_text(std::u32string_view mark) { return base::repr_text(base::u32_to_utf8(mark)); }

// Placing a mark can change the text ahead of positions (a mark goes in
// before a voiced trailing line break, a joiner respaces the end): the
// positions at or after the first changed character move by the length
// difference.
std::set<std::int64_t> shifted_past_change(std::u32string_view before, std::u32string_view after,
                                           const std::set<std::int64_t>& positions) {
  // Equal texts give a change at their full length and a delta of 0, so nothing moves. For "ab\n"
  // becoming "ab.\n", change is 2 and delta 1: position 1 stays and position 2 becomes 3.
  std::size_t change = 0;
  while (change < before.size() && change < after.size() && before[change] == after[change]) ++change;
  const auto delta = static_cast<std::int64_t>(after.size()) - static_cast<std::int64_t>(before.size());
  std::set<std::int64_t> moved;
  for (const std::int64_t position : positions) {
    moved.insert(position >= static_cast<std::int64_t>(change) ? position + delta : position);
  }
  return moved;
}

}  // namespace

CutMarkCoordinator::CutMarkCoordinator(const audio::SpeechTimeline& timeline, TrailingMarkApplier apply_mark)
    : timeline_(timeline), apply_mark_(std::move(apply_mark)) {}

void CutMarkCoordinator::reset() {
  require_loop(kOwner, "reset");
  pending_clock_.reset();
  pending_turn_order_.reset();
  pending_turn_has_words_ = false;
  previous_cut_.reset();
  turn_marks_.clear();
  tally_ = std::make_shared<CutMarkTally>();
}

void CutMarkCoordinator::observe_token(const SttToken& token) {
  require_loop(kOwner, "observe_token");
  // A token that fails these tests leaves an already staged clock in place; a later final that
  // passes them replaces it.
  if (!token.is_final || !token.turn_audio || !token.turn_audio->cut_ms()) return;
  pending_clock_ = token.turn_audio;
  pending_turn_order_ = token.turn_order;
  // Either text will do. A final without words can still have its clock spent by a turn-end
  // commit, but not by the reconcile.
  pending_turn_has_words_ = (token.turn_text && !is_blank(*token.turn_text)) || !is_blank(token.text);
}

void CutMarkCoordinator::before_commit(InjectCommit& commit) {
  require_loop(kOwner, "before_commit");
  // Must run before the commit's own cut is judged: judge_turn_end overwrites previous_cut_, so
  // the other order would lose the earlier cut and settle the new one on its own commit.
  settle_previous_cut(commit);
  if (!commit.at_turn_end || !pending_clock_) return;
  judge_turn_end(commit, apply_mark_);
}

void CutMarkCoordinator::judge_turn_end(InjectCommit& commit, const TrailingMarkApplier& apply_mark) {
  // Needs a staged clock, which both callers check. Taking it out before judging means that one
  // cut is judged at most once.
  const TurnAudioClock clock = *std::exchange(pending_clock_, std::nullopt);
  const std::optional<std::int64_t> turn_order = std::exchange(pending_turn_order_, std::nullopt);
  pending_turn_has_words_ = false;
  const std::string action = judge_turn_cut(commit, clock, turn_order, *tally_, apply_mark);
  std::u32string placed;
  if (is_placing_action(action) && clock.cut_mark && clock.cut_mark->mark) placed = *clock.cut_mark->mark;
  if (!placed.empty()) remember_turn_mark(turn_order, placed);
  // Kept whatever the action was, since an unsettled cut may still hand its connecting mark to the
  // next commit.
  previous_cut_ = PreviousCut{clock, turn_order, settles_trailing_mark(action), std::move(placed)};
}

void CutMarkCoordinator::turn_sealed() {
  require_loop(kOwner, "turn_sealed");
  // A clock no commit and no reconcile spent is dropped unjudged: its cut
  // counts nowhere.
  pending_clock_.reset();
  pending_turn_order_.reset();
  pending_turn_has_words_ = false;
}

bool CutMarkCoordinator::owes_trailing_mark(std::optional<std::int64_t> turn_order) const {
  require_loop(kOwner, "owes_trailing_mark");
  // The test of turn_order comes first because two empty optionals compare equal, which would
  // match a clock staged without a turn.
  return turn_order && pending_clock_ && pending_turn_has_words_ && pending_turn_order_ == turn_order &&
         pending_clock_->cut_mark && pending_clock_->cut_mark->is_match();
}

std::optional<std::u32string> CutMarkCoordinator::turn_trailing_mark(std::optional<std::int64_t> turn_order) const {
  require_loop(kOwner, "turn_trailing_mark");
  if (!turn_order) return std::nullopt;
  const auto it = std::find_if(turn_marks_.begin(), turn_marks_.end(),
                               [&](const auto& entry) { return entry.first == *turn_order; });
  if (it == turn_marks_.end()) return std::nullopt;
  return it->second;
}

std::pair<std::u32string, std::set<std::int64_t>> CutMarkCoordinator::reconcile_trailing_mark(
    std::optional<std::int64_t> turn_order, std::u32string text, std::set<std::int64_t> positions) {
  require_loop(kOwner, "reconcile_trailing_mark");
  if (pending_clock_ && pending_turn_has_words_ && turn_order && pending_turn_order_ == turn_order) {
    // No commit ended the turn: its cut is judged on the reconcile, which
    // the shadow's mark then reaches the page with.
    InjectCommit reconcile;
    reconcile.commit_id = kReconcile;
    // Both copies must hold the same text, because apply_trailing_mark refuses a commit whose
    // formatted text differs from its final text.
    reconcile.final_text = text;
    reconcile.formatted = FormattedText{std::move(text), std::move(positions), {}};
    reconcile.at_turn_end = true;
    judge_turn_end(reconcile, apply_mark_);
    return {std::move(reconcile.final_text), std::move(reconcile.formatted->command_positions)};
  }
  const std::optional<std::u32string> mark = turn_trailing_mark(turn_order);
  if (!mark) return {std::move(text), std::move(positions)};
  TrailingMarkPlacement placement = place_cut_mark(text, positions, *mark);
  count_reconcile_action(placement.action);
  cut_mark_logger().info("cut_mark reconcile turn={} mark={} action={}", turn_label(turn_order), mark_text(*mark),
                         placement.action);
  // No index means that the mark could not be placed or a voiced one is already there, so text and
  // positions go back unchanged.
  if (!placement.mark_index) return {std::move(text), std::move(positions)};
  // The old positions are shifted before the mark's index is added, because that index already
  // counts in the new text. With "hello\n", position 5 voiced and "." to place, the text becomes
  // "hello.\n": 5 moves to 6, then 5 is added, giving {5, 6}.
  std::set<std::int64_t> moved = shifted_past_change(text, placement.text, positions);
  moved.insert(*placement.mark_index);
  return {std::move(placement.text), std::move(moved)};
}

base::Json CutMarkCoordinator::stats() const { return tally_->as_dict(); }

void CutMarkCoordinator::settle_previous_cut(InjectCommit& commit) {
  if (!previous_cut_) return;
  // Taken out at once, so only the first commit after a cut can settle it.
  const PreviousCut cut = *std::exchange(previous_cut_, std::nullopt);
  if (!cut.placed_mark.empty()) commit.previous_cut_placed_mark = cut.placed_mark;
  const std::u32string& connecting = cut.clock.force_partial_tail_mark;
  if (connecting.empty() || cut.trailing_mark_settled) return;
  // From here exactly one of the three outcomes below is counted, so no_evidence, not_resumed and
  // staged add up to offered.
  ++tally_->connecting_offered;
  if (!shadow_heard_no_mark(cut.clock.cut_mark)) {
    ++tally_->connecting_no_evidence;
    return;
  }
  if (!speech_resumed_after(cut.clock)) {
    ++tally_->connecting_not_resumed;
    return;
  }
  ++tally_->connecting_staged;
  commit.seam_leading_mark = connecting;
  cut_mark_logger().info(
      "cut_mark connecting mark {} carried to commit={} after turn={} (shadow heard no mark; speech resumed within "
      "{}ms of the cut)",
      mark_text(connecting), commit.commit_id, turn_label(cut.turn_order), RESUME_WITHIN_MS);
}

void CutMarkCoordinator::remember_turn_mark(std::optional<std::int64_t> turn_order, const std::u32string& mark) {
  if (!turn_order) return;
  const auto it = std::find_if(turn_marks_.begin(), turn_marks_.end(),
                               [&](const auto& entry) { return entry.first == *turn_order; });
  // A turn seen again keeps its place in the queue and only its mark changes. A 17th turn pushes
  // out the oldest entry.
  if (it != turn_marks_.end()) {
    it->second = mark;
    return;
  }
  turn_marks_.emplace_back(*turn_order, mark);
  while (turn_marks_.size() > TURN_MARK_MEMORY) turn_marks_.erase(turn_marks_.begin());
}

bool CutMarkCoordinator::speech_resumed_after(const TurnAudioClock& clock) const {
  const std::optional<std::int64_t> cut = clock.cut_ms();
  if (!cut) return false;
  const std::vector<audio::VoicedRun> runs =
      timeline_.voiced_runs(*cut, saturating_add(*cut, RESUME_WITHIN_MS), clock.generation);
  // One run must be long enough by itself; runs are not summed. For a cut at 10000 the window is
  // 10000 to 10700, where a run of 96 ms counts but two of 64 ms do not.
  return std::any_of(runs.begin(), runs.end(),
                     [](const audio::VoicedRun& run) { return run.duration_ms() >= RESUME_MIN_RUN_MS; });
}

// An already voiced mark is not counted here, though the reconcile still logs it.
void CutMarkCoordinator::count_reconcile_action(std::string_view action) {
  if (action == ACTION_KEPT) ++tally_->reconcile_kept;
  if (action == ACTION_REPLACED) ++tally_->reconcile_replaced;
  if (action == ACTION_INSERTED) ++tally_->reconcile_inserted;
  if (action == ACTION_UNPLACEABLE) ++tally_->reconcile_unplaceable;
}

}  // namespace corvane
