// The turn-timing tracker's stage stamps: the one-line hooks the engine
// calls as a turn travels from the clinician's pause through Vestrel and the
// recogniser, through the commit path and the app, onto the document.
//
// Each stamp takes its time before the lock (when the event was seen, not
// when the lock was had), finds its turn or commit, and writes its fields by
// its first-wins or last-wins rule. Unknown turns and untracked commits are
// ignored.
#include <algorithm>
#include <utility>

#include "base/json.h"
#include "base/unicode.h"
#include "corvane/commit/turn_timing_tracker.h"
#include "corvane/records/command_values.h"

namespace corvane {

using turn_timing::HARD_PAUSE;
using turn_timing::SOFT_PAUSE;
using turn_timing::SPEAKING;
using turn_timing::state_value;
using command_values::whole_number;

namespace {

// Words split at white space, as `final_word_count` counts them.
std::int64_t blank_separated_words(const std::u32string& text) {
  std::int64_t count = 0;
  bool in_word = false;
  for (const char32_t c : text) {
    const bool blank = base::unicode::is_whitespace(c);
    if (!blank && !in_word) ++count;
    in_word = !blank;
  }
  return count;
}

// A set kept as a short list: each id at most once.
void add_once(std::vector<std::string>& ids, std::string_view id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.emplace_back(id);
}

void remove_id(std::vector<std::string>& ids, std::string_view id) {
  const auto found = std::find(ids.begin(), ids.end(), id);
  if (found != ids.end()) ids.erase(found);
}

const base::Json& member_or_null(const base::Json& map, const char* key) {
  static const base::Json kNull;
  if (!map.is_object()) return kNull;
  const auto found = map.find(key);
  return found == map.end() ? kNull : *found;
}

}  // namespace

void apply_pause(TurnTiming& turn, std::string_view state, std::int64_t ts_ms, std::int64_t speech_end) {
  if (state == SOFT_PAUSE) {
    // Fresh speech came before this silence: its stamps replace the
    // earlier ones, hard pause included.
    turn.speech_end_ts_ms = speech_end;
    turn.hard_pause_ts_ms.reset();
    return;
  }
  turn.hard_pause_ts_ms = ts_ms;
  if (!turn.speech_end_ts_ms) turn.speech_end_ts_ms = speech_end;
}

void TurnTimingTracker::on_pause(std::string_view state, std::int64_t ts_ms, double silence_ms) {
  const std::string normalised = state_value(state);
  if (normalised == SPEAKING) {
    const std::lock_guard guard(lock_);
    withdraw_pause_locked();
    return;
  }
  if (normalised != SOFT_PAUSE && normalised != HARD_PAUSE) return;
  // A negative silence, or one that is no usable number, puts the speech
  // end at the reading itself.
  const std::int64_t silence = std::max<std::int64_t>(0, whole_number(silence_ms).value_or(0));
  std::int64_t speech_end = ts_ms;
  if (__builtin_sub_overflow(ts_ms, silence, &speech_end)) speech_end = ts_ms;
  const std::lock_guard guard(lock_);
  if (HeldTurn* open = open_turn_locked()) {
    apply_pause(open->sheet, normalised, ts_ms, speech_end);
  } else {
    park_pause_locked(normalised, ts_ms, speech_end);
  }
}

void TurnTimingTracker::park_pause_locked(std::string_view state, std::int64_t ts_ms, std::int64_t speech_end) {
  // A pause that beats the next turn's first partial is kept for that
  // turn; a hard pause only deepens a parked one.
  if (state == HARD_PAUSE && parked_pause_) {
    parked_pause_->hard_pause_ts_ms = ts_ms;
    return;
  }
  parked_pause_ = PauseStamp{speech_end, state == HARD_PAUSE ? std::optional<std::int64_t>(ts_ms) : std::nullopt};
}

void TurnTimingTracker::withdraw_pause_locked() {
  // Speech resumed: a pause that closed no turn must not time a later stop
  // or force. A parked report answered the silence after the last seal, not
  // the turn the resumed speech opens. A parked request stays.
  parked_pause_.reset();
  parked_report_.reset();
  HeldTurn* open = open_turn_locked();
  // A report that went out closes the open turn; the resumed speech belongs
  // to the next one.
  if (!open || open->sheet.force_sent_ts_ms) return;
  open->sheet.speech_end_ts_ms.reset();
  open->sheet.hard_pause_ts_ms.reset();
}

void TurnTimingTracker::on_request_vad_pause(std::optional<std::int64_t> turn_order, std::optional<std::string> reason,
                                             std::optional<std::int64_t> ts_ms) {
  const std::int64_t now = stamp_time(ts_ms);
  const std::lock_guard guard(lock_);
  HeldTurn* turn = turn_order ? held_locked(*turn_order) : open_turn_locked();
  if (!turn) {
    // Taken over by whichever turn opens next, whatever its number; a
    // request for a turn already sent out is late.
    if (!turn_order || !finished_locked(*turn_order)) parked_request_ = ParkedStamp{now, std::move(reason)};
    return;
  }
  if (turn->sheet.request_rx_ts_ms) return;
  turn->sheet.request_rx_ts_ms = now;
  turn->sheet.request_reason = std::move(reason);
}

void TurnTimingTracker::on_force_sent(std::string_view state, std::optional<std::int64_t> ts_ms) {
  std::string normalised = state_value(state);
  // "speaking" withdraws a report; it asks for no force.
  if (normalised == SPEAKING) return;
  const std::int64_t now = stamp_time(ts_ms);
  const std::lock_guard guard(lock_);
  HeldTurn* open = open_turn_locked();
  if (!open) {
    // A short phrase released at once often has no token before its stop
    // report; the parked report gives that turn its T2.
    if (!parked_report_) parked_report_ = ParkedStamp{now, std::move(normalised)};
    return;
  }
  // Later reports of the turn are already in flight upstream.
  if (open->sheet.force_sent_ts_ms) return;
  open->sheet.force_sent_ts_ms = now;
  open->sheet.force_state = std::move(normalised);
}

void TurnTimingTracker::on_token(const TokenStamp& token) {
  if (!token.turn_order) return;
  const std::int64_t order = *token.turn_order;
  const std::int64_t now = stamp_time(token.ts_ms);
  with_lock_then_deliver([&](Rows& rows) {
    flush_overdue_locked(now, rows);
    if (token.connection != connection_) adopt_connection_locked(token.connection, rows);
    if (finished_locked(order)) return;
    const bool opens = held_locked(order) == nullptr;
    TurnTiming& sheet = turn_locked(order).sheet;
    if (opens) evict_oldest_open_locked(rows);
    if (token.has_text) {
      if (!sheet.first_partial_ts_ms) sheet.first_partial_ts_ms = now;
      if (!token.is_final) {
        ++sheet.partial_count;
        sheet.last_partial_ts_ms = now;
      }
    }
    if (!token.is_final) return;
    sheet.eot_ts_ms = now;
    if (token.force_to_eot_ms) sheet.force_to_eot_ms = token.force_to_eot_ms;
    if (token.turn_open_ms) sheet.turn_open_ms = token.turn_open_ms;
    if (token.request_to_report_ms) sheet.request_to_report_ms = token.request_to_report_ms;
    if (token.report_to_force_ms) sheet.report_to_force_ms = token.report_to_force_ms;
    if (token.head_warmup_held_words) sheet.head_warmup_held_words = token.head_warmup_held_words;
    if (token.force_reason && !token.force_reason->empty()) sheet.force_reason = token.force_reason;
    if (token.streamed_text) sheet.streamed_text = token.streamed_text;
    if (token.final_text) {
      sheet.final_text = token.final_text;
      sheet.final_word_count = blank_separated_words(*token.final_text);
    }
  });
}

void TurnTimingTracker::on_commit_dispatched(const std::string& commit_id, std::string_view boundary_kind,
                                             std::int64_t word_count, std::optional<std::u32string> text,
                                             std::optional<std::int64_t> ts_ms) {
  const std::int64_t now = stamp_time(ts_ms);
  std::string kind = state_value(boundary_kind);
  const std::lock_guard guard(lock_);
  // Between a seal and the next turn's first token no turn is open: the
  // commit is not tracked.
  HeldTurn* open = open_turn_locked();
  if (!open) return;
  CommitTiming commit;
  commit.commit_id = commit_id;
  commit.boundary_kind = std::move(kind);
  commit.word_count = std::max<std::int64_t>(0, word_count);
  commit.dispatch_ts_ms = now;
  commit.text = std::move(text);
  open->sheet.commits.push_back(std::move(commit));
  commit_turn_[commit_id] = *open->sheet.turn_order;
  add_once(open->pending_emits, commit_id);
  if (wait_for_acks_) add_once(open->pending_acks, commit_id);
}

void TurnTimingTracker::on_commit_stage(std::string_view commit_id, const CommitStageReport& report) {
  const std::lock_guard guard(lock_);
  CommitTiming* commit = commit_locked(commit_id);
  if (!commit) return;
  // When two stages report the same field, the later report wins.
  if (report.spellcheck_ms) commit->spellcheck_ms = whole_number(*report.spellcheck_ms);
  if (report.spellcheck_changed) commit->spellcheck_changed = report.spellcheck_changed;
  if (report.spellcheck_source) commit->spellcheck_source = report.spellcheck_source;
  if (report.pre_inject_ms) commit->pre_inject_ms = whole_number(*report.pre_inject_ms);
  if (report.pre_inject_status) commit->pre_inject_status = report.pre_inject_status;
  if (report.pre_inject_transport) commit->pre_inject_transport = report.pre_inject_transport;
  if (report.pre_inject_text) commit->pre_inject_text = report.pre_inject_text;
  if (report.postprocess_ms) commit->postprocess_ms = whole_number(*report.postprocess_ms);
  if (report.gate_wait_ms) commit->gate_wait_ms = whole_number(*report.gate_wait_ms);
  if (report.text) commit->text = report.text;
}

void TurnTimingTracker::on_commit_emitted(std::string_view commit_id, std::optional<std::int64_t> ts_ms,
                                          std::optional<std::u32string> text) {
  const std::int64_t now = stamp_time(ts_ms);
  with_lock_then_deliver([&](Rows& rows) {
    const auto tracked = commit_turn_.find(std::string(commit_id));
    if (tracked == commit_turn_.end()) return;
    HeldTurn* turn = held_locked(tracked->second);
    if (!turn) return;
    if (CommitTiming* commit = turn->sheet.commit(commit_id)) {
      commit->emit_ts_ms = now;
      if (text) commit->text = std::move(text);
    }
    if (!turn->sheet.first_emit_ts_ms) turn->sheet.first_emit_ts_ms = now;
    turn->sheet.last_emit_ts_ms = now;
    remove_id(turn->pending_emits, commit_id);
    if (!wait_for_acks_) commit_turn_.erase(tracked);
    finish_if_ready_locked(*turn, rows);
  });
}

void TurnTimingTracker::on_commit_acked(std::string_view commit_id, const base::Json& app_timing,
                                        std::optional<std::int64_t> ts_ms) {
  const std::int64_t now = stamp_time(ts_ms);
  with_lock_then_deliver([&](Rows& rows) {
    const auto tracked = commit_turn_.find(std::string(commit_id));
    if (tracked == commit_turn_.end()) return;
    // The acknowledgement ends the commit's tracking: a second one finds
    // nothing.
    const std::int64_t order = tracked->second;
    commit_turn_.erase(tracked);
    HeldTurn* turn = held_locked(order);
    if (!turn) return;
    if (CommitTiming* commit = turn->sheet.commit(commit_id)) {
      using command_values::read_int;
      commit->ack_ts_ms = now;
      commit->arrival_ts_ms = read_int(member_or_null(app_timing, "arrival_ts_ms"));
      // Absent for a commit the app dropped or diverted: acknowledged, but
      // never on screen.
      commit->injected_ts_ms = read_int(member_or_null(app_timing, "injected_ts_ms"));
      commit->planning_ms = read_int(member_or_null(app_timing, "planning_ms"));
      commit->native_insert_ms = read_int(member_or_null(app_timing, "native_insert_ms"));
      commit->tail_restore_ms = read_int(member_or_null(app_timing, "tail_restore_ms"));
    }
    remove_id(turn->pending_acks, commit_id);
    finish_if_ready_locked(*turn, rows);
  });
}

void TurnTimingTracker::on_reconcile(const ReconcileStamp& reconcile) {
  if (!reconcile.turn_order) return;
  const std::int64_t now = stamp_time(reconcile.ts_ms);
  const std::lock_guard guard(lock_);
  HeldTurn* turn = held_locked(*reconcile.turn_order);
  if (!turn) return;
  TurnTiming& sheet = turn->sheet;
  if (reconcile.no_change) {
    sheet.reconcile = "no_change";
    sheet.reconcile_replaced_words.reset();
    sheet.reconcile_text.reset();
  } else {
    // A revised turn is stamped when the merge is made (with its count) and
    // again when it leaves in order (with its text).
    sheet.reconcile = "replaced";
    if (reconcile.replaced_words) sheet.reconcile_replaced_words = reconcile.replaced_words;
    if (reconcile.text && !reconcile.text->empty()) sheet.reconcile_text = reconcile.text;
  }
  sheet.reconcile_emit_ts_ms = now;
}

void TurnTimingTracker::on_reconcile_applied(std::optional<std::int64_t> turn_order, std::optional<std::int64_t> ts_ms) {
  if (!turn_order) return;
  const std::int64_t now = stamp_time(ts_ms);
  const std::lock_guard guard(lock_);
  // The row does not wait for it: once the row went out, it is not
  // recorded.
  if (HeldTurn* turn = held_locked(*turn_order)) turn->sheet.reconcile_applied_ts_ms = now;
}

}  // namespace corvane
