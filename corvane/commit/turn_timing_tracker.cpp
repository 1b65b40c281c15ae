// The turn-timing tracker: turns, limits and row delivery. The stage stamps
// are in turn_timing_stamps.cpp.
#include "corvane/commit/turn_timing_tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/json.h"
#include "corvane/records/command_values.h"

namespace corvane {

namespace {

std::int64_t grace_ms(double ack_grace_ms) {
  if (std::isnan(ack_grace_ms) || ack_grace_ms <= 0.0) return 0;
  // When whole_number gives no value, the grace becomes the largest int64, so acknowledgements are
  // waited for practically without limit instead of not at all.
  return command_values::whole_number(ack_grace_ms).value_or(std::numeric_limits<std::int64_t>::max());
}

}  // namespace

// An empty clock is replaced here because stamp_time calls clock_ untested; an empty sink is kept,
// and deliver tests for it.
TurnTimingTracker::TurnTimingTracker(TurnTimingSettings settings)
    : clock_(settings.clock ? std::move(settings.clock) : TurnTimingSettings::Clock(turn_timing::now_ms)),
      on_row_(std::move(settings.on_row)),
      session_id_(std::move(settings.session_id)),
      wait_for_acks_(settings.wait_for_acks),
      ack_grace_ms_(grace_ms(settings.ack_grace_ms)) {}

// Turns still held are destroyed without a row; call flush_at_stop first if their rows are wanted.
TurnTimingTracker::~TurnTimingTracker() = default;

// ---------------------------------------------------------------------------
// Delivery

void TurnTimingTracker::deliver(Rows rows, const RowSink& sink) {
  if (!sink) return;
  // Unguarded: a failing sink reaches the caller, and the rows of the batch
  // after it are lost (their turns already count as finished).
  for (base::Json& row : rows) sink(std::move(row));
}

// ---------------------------------------------------------------------------
// Public operations

void TurnTimingTracker::reset(std::string session_id) {
  const std::lock_guard guard(lock_);
  session_id_ = std::move(session_id);
  turns_.clear();
  commit_turn_.clear();
  finished_.clear();
  current_turn_.reset();
  parked_pause_.reset();
  parked_request_.reset();
  parked_report_.reset();
  // With no connection known, the next token's connection is adopted without finishing anything.
  connection_.reset();
}

bool TurnTimingTracker::has_commit(std::string_view commit_id) const {
  const std::lock_guard guard(lock_);
  return commit_turn_.find(std::string(commit_id)) != commit_turn_.end();
}

// A batch that has already copied its sink still goes to the old one; later batches use the new
// one.
void TurnTimingTracker::set_row_sink(RowSink on_row) {
  const std::lock_guard guard(lock_);
  on_row_ = std::move(on_row);
}

void TurnTimingTracker::set_arm(const TurnTimingArm& arm) {
  const std::lock_guard guard(lock_);
  arm_ = arm;
  for (const auto& turn : turns_) stamp_arm_locked(turn->sheet);
}

void TurnTimingTracker::seal_turn(std::optional<std::int64_t> turn_order) {
  if (!turn_order) return;
  with_lock_then_deliver([&](Rows& rows) {
    HeldTurn* turn = held_locked(*turn_order);
    if (!turn || turn->sheet.sealed) return;
    turn->sheet.sealed = true;
    // This may destroy the turn, so `turn` must not be used after it.
    finish_if_ready_locked(*turn, rows);
    flush_stale_sealed_locked(rows);
  });
}

void TurnTimingTracker::flush_overdue() {
  // The clock runs with the non-reentrant lock held, so a supplied clock must not call the
  // tracker.
  with_lock_then_deliver([&](Rows& rows) { flush_overdue_locked(clock_(), rows); });
}

void TurnTimingTracker::flush() {
  with_lock_then_deliver([&](Rows& rows) {
    finish_each_locked([](const HeldTurn& turn) { return turn.sheet.sealed; }, rows);
  });
}

void TurnTimingTracker::flush_at_stop() {
  with_lock_then_deliver([&](Rows& rows) { finish_each_locked([](const HeldTurn&) { return true; }, rows); });
}

// ---------------------------------------------------------------------------
// Operations under the lock

TurnTimingTracker::HeldTurn* TurnTimingTracker::held_locked(std::int64_t turn_order) {
  for (const auto& turn : turns_) {
    if (turn->sheet.turn_order == turn_order) return turn.get();
  }
  return nullptr;
}

// Finds the turn or opens it with whatever was parked. It does not consult finished_, so the
// caller must do that first or a late token would open a second sheet for the same number. The
// limit on held turns is also the caller's to apply.
TurnTimingTracker::HeldTurn& TurnTimingTracker::turn_locked(std::int64_t turn_order) {
  if (HeldTurn* held = held_locked(turn_order)) return *held;
  auto created = std::make_unique<HeldTurn>();
  TurnTiming& sheet = created->sheet;
  sheet.session_id = session_id_;
  sheet.turn_order = turn_order;
  stamp_arm_locked(sheet);
  // Each parked stamp is cleared once taken, so only one turn gets it.
  if (parked_pause_) {
    sheet.speech_end_ts_ms = parked_pause_->speech_end_ts_ms;
    sheet.hard_pause_ts_ms = parked_pause_->hard_pause_ts_ms;
    parked_pause_.reset();
  }
  if (parked_request_) {
    sheet.request_rx_ts_ms = parked_request_->ts_ms;
    sheet.request_reason = std::move(parked_request_->text);
    parked_request_.reset();
  }
  if (parked_report_) {
    sheet.force_sent_ts_ms = parked_report_->ts_ms;
    sheet.force_state = std::move(parked_report_->text);
    parked_report_.reset();
  }
  turns_.push_back(std::move(created));
  // The turn opened last becomes current even if its number is lower; a later token for an older
  // held turn does not move this back.
  current_turn_ = turn_order;
  return *turns_.back();
}

void TurnTimingTracker::stamp_arm_locked(TurnTiming& turn) const {
  turn.commit_mode = arm_.commit_mode;
  turn.force_policy = arm_.force_policy;
  turn.turn_protocol_v2 = arm_.turn_protocol_v2;
  turn.confirm_turn_head = arm_.confirm_turn_head;
  turn.stt_model = arm_.stt_model;
  turn.medical_mode = arm_.medical_mode;
  turn.turn_lifecycle_telemetry = arm_.turn_lifecycle_telemetry;
}

// Gives null once tracking has ended, so stage reports that come after that are ignored.
CommitTiming* TurnTimingTracker::commit_locked(std::string_view commit_id) {
  const auto found = commit_turn_.find(std::string(commit_id));
  if (found == commit_turn_.end()) return nullptr;
  HeldTurn* turn = held_locked(found->second);
  return turn ? turn->sheet.commit(commit_id) : nullptr;
}

// Only the current turn counts: once it is sealed the result is null, even if an older held turn
// is still unsealed.
TurnTimingTracker::HeldTurn* TurnTimingTracker::open_turn_locked() {
  if (!current_turn_) return nullptr;
  HeldTurn* turn = held_locked(*current_turn_);
  if (!turn || turn->sheet.sealed) return nullptr;
  return turn;
}

bool TurnTimingTracker::finished_locked(std::int64_t turn_order) const {
  return std::find(finished_.begin(), finished_.end(), turn_order) != finished_.end();
}

// Seal, emit and acknowledgement each end here, so whichever comes last finishes the turn. Without
// wait_for_acks, pending_acks stays empty and holds nothing up.
void TurnTimingTracker::finish_if_ready_locked(HeldTurn& turn, Rows& rows) {
  if (turn.sheet.sealed && turn.pending_emits.empty() && turn.pending_acks.empty()) finish_locked(turn, rows);
}

// Every row is made here. The turn is destroyed on return, so callers must drop their references
// to it.
void TurnTimingTracker::finish_locked(HeldTurn& turn, Rows& rows) {
  const auto held = std::find_if(turns_.begin(), turns_.end(), [&](const auto& t) { return t.get() == &turn; });
  if (held == turns_.end()) return;
  // Out of the list first; the sheet lives until its row is built.
  std::unique_ptr<HeldTurn> owned = std::move(*held);
  turns_.erase(held);
  const TurnTiming& sheet = owned->sheet;
  for (const CommitTiming& commit : sheet.commits) commit_turn_.erase(commit.commit_id);
  if (sheet.turn_order) {
    finished_.push_back(*sheet.turn_order);
    // The oldest number is forgotten first: with a limit of 64, finishing turns 0 to 64 drops 0
    // and keeps 1 to 64.
    if (finished_.size() > turn_timing::REMEMBERED_FINISHED_TURNS) finished_.pop_front();
  }
  // Finishing an older turn leaves the current one open for stamps.
  if (current_turn_ && current_turn_ == sheet.turn_order) current_turn_.reset();
  rows.push_back(sheet.to_row());
}

template <class Pick>
void TurnTimingTracker::finish_each_locked(Pick&& pick, Rows& rows) {
  // Over a snapshot: finishing takes turns out of the list.
  std::vector<HeldTurn*> picked;
  for (const auto& turn : turns_) {
    if (pick(*turn)) picked.push_back(turn.get());
  }
  for (HeldTurn* turn : picked) finish_locked(*turn, rows);
}

// Only a sealed turn waiting for nothing but acknowledgements can be overdue; one still owed an
// emit stays. With a grace of 2000 and a last emit at 10000, it goes out at 12000 but not at
// 11999.
void TurnTimingTracker::flush_overdue_locked(std::int64_t now_ms, Rows& rows) {
  finish_each_locked(
      [&](const HeldTurn& turn) {
        const TurnTiming& sheet = turn.sheet;
        if (!sheet.sealed || !turn.pending_emits.empty() || turn.pending_acks.empty() || !sheet.last_emit_ts_ms) {
          return false;
        }
        return now_ms - *sheet.last_emit_ts_ms >= ack_grace_ms_;
      },
      rows);
}

void TurnTimingTracker::adopt_connection_locked(std::int64_t connection, Rows& rows) {
  if (connection_) {
    // Old turns must leave before the new numbering starts, or new tokens would be stamped onto
    // their sheets. The numbers are cleared afterwards because finishing adds to them.
    finish_each_locked([](const HeldTurn&) { return true; }, rows);
    // A reconnect numbers its turns from 0 again.
    finished_.clear();
  }
  connection_ = connection;
}

// A new turn is appended at the back, so on_token can go on using its sheet after this removes
// turns from the front.
void TurnTimingTracker::evict_oldest_open_locked(Rows& rows) {
  while (turns_.size() > turn_timing::MAX_OPEN_TURNS) finish_locked(*turns_.front(), rows);
}

void TurnTimingTracker::flush_stale_sealed_locked(Rows& rows) {
  std::vector<HeldTurn*> waiting;
  for (const auto& turn : turns_) {
    if (turn->sheet.sealed) waiting.push_back(turn.get());
  }
  // With nine waiting and a limit of 8, the first pass finishes the oldest (9 > 8) and the next
  // test (8 > 8) stops. The loop ends before i can pass the size, so the unsigned subtraction
  // cannot wrap.
  for (std::size_t i = 0; waiting.size() - i > turn_timing::MAX_SEALED_WAITING; ++i) finish_locked(*waiting[i], rows);
}

}  // namespace corvane
