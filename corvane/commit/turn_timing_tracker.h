#pragma once
// `TurnTimingTracker`: one stamp sheet per recogniser turn, keyed by the
// turn's number in the order turns were first seen, and exactly one
// `turn.timing` row per turn handed to a row sink.
//
// A turn opens at its first token, is sealed after its final, and is
// finished once sealed with every commit cut for it emitted and (with
// `wait_for_acks`) acknowledged. Memory stays bounded whatever the provider
// sends: at most 32 turns held after a token opened one, at most 8 of them
// sealed after a seal, and 64 finished turn numbers remembered; a turn
// pushed out by a limit, by a new recognition connection or by the stop
// flush is finished with whatever stamps it gathered.
//
// Threads: pauses arrive on the voice-activity thread, tokens, seals and
// acknowledgements on the event loop, commit stages also on the commit
// thread. One non-reentrant mutex guards all state; every public operation
// takes it once, gathers the rows that became due, copies the sink, lets go
// and only then delivers, so a sink may call the tracker again. Each row is
// delivered on its own: a sink that throws is logged and the next row still
// goes out, and nothing a sink throws reaches the stamp's caller.
//
// The stamps (turn_timing_stamps.cpp) never fail on unknown turns or
// commits: they are ignored.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/commit/turn_timing.h"
#include "corvane/commit/turn_timing_view.h"

namespace corvane {

// The session's rollout arm as every row carries it; absent until known.
struct TurnTimingArm {
  std::optional<std::string> commit_mode = {};
  std::optional<std::string> force_policy = {};
  std::optional<bool> turn_protocol_v2 = {};
  std::optional<bool> confirm_turn_head = {};
  std::optional<std::string> stt_model = {};
  std::optional<bool> medical_mode = {};
  std::optional<bool> turn_lifecycle_telemetry = {};

  bool operator==(const TurnTimingArm&) const = default;
};

struct TurnTimingSettings {
  using RowSink = std::function<void(base::Json row)>;
  using Clock = std::function<std::int64_t()>;

  std::string session_id = {};
  RowSink on_row = {};  // none: rows are dropped
  Clock clock = {};     // turn_timing::now_ms when empty
  // A sealed turn also waits for the app's `inject.ack` of its commits.
  bool wait_for_acks = false;
  // Fraction dropped; a negative (or NaN) grace is 0.
  double ack_grace_ms = static_cast<double>(turn_timing::ACK_GRACE_MS);
};

// A provider token as `on_token` stamps it. Vestrel's legs ride on the
// final frame and are copied as they come.
struct TokenStamp {
  std::optional<std::int64_t> turn_order = {};  // none: the token is ignored
  bool has_text = false;                        // text not empty after trimming
  bool is_final = false;
  std::optional<std::int64_t> force_to_eot_ms = {};
  std::optional<std::string> force_reason = {};
  std::optional<std::int64_t> turn_open_ms = {};
  std::optional<std::int64_t> request_to_report_ms = {};
  std::optional<std::int64_t> report_to_force_ms = {};
  std::optional<std::int64_t> head_warmup_held_words = {};
  std::optional<std::u32string> streamed_text = {};  // on a final
  std::optional<std::u32string> final_text = {};     // on a final
  std::int64_t connection = 0;
  std::optional<std::int64_t> ts_ms = {};  // the tracker's clock when absent
};

// What one commit stage reports; a stage gives only its own values, and an
// absent value leaves the commit's field as it is. Durations in ms are
// truncated to whole numbers.
struct CommitStageReport {
  std::optional<double> spellcheck_ms = {};
  std::optional<std::int64_t> spellcheck_changed = {};
  std::optional<std::string> spellcheck_source = {};
  std::optional<double> pre_inject_ms = {};
  std::optional<std::string> pre_inject_status = {};
  std::optional<std::string> pre_inject_transport = {};
  std::optional<std::u32string> pre_inject_text = {};
  std::optional<double> postprocess_ms = {};
  std::optional<double> gate_wait_ms = {};
  std::optional<std::u32string> text = {};
};

// A turn's reconcile outcome as it is decided or emitted.
struct ReconcileStamp {
  std::optional<std::int64_t> turn_order = {};
  std::optional<std::int64_t> replaced_words = {};  // absent keeps an earlier count
  bool no_change = false;
  std::optional<std::u32string> text = {};
  std::optional<std::int64_t> ts_ms = {};
};

class TurnTimingTracker final : public TurnTimingView {
 public:
  using RowSink = TurnTimingSettings::RowSink;

  explicit TurnTimingTracker(TurnTimingSettings settings = {});
  TurnTimingTracker(const TurnTimingTracker&) = delete;
  TurnTimingTracker& operator=(const TurnTimingTracker&) = delete;
  ~TurnTimingTracker() override;

  // -- Turns, limits and delivery ---------------------------------------------

  // Drops every turn without a row, for a new dictation session; the arm,
  // the sink, the clock and the acknowledgement settings stay.
  void reset(std::string session_id);
  // True from a commit's dispatch into an open turn until its tracking ends
  // (its acknowledgement, its emit without `wait_for_acks`, or its turn
  // finishing).
  bool has_commit(std::string_view commit_id) const;
  void set_row_sink(RowSink on_row);
  // Replaces the arm and restamps every held turn.
  void set_arm(const TurnTimingArm& arm);
  // Marks the turn finalised; delivers its row when it is ready, and the
  // oldest sealed turn when more than 8 now wait.
  void seal_turn(std::optional<std::int64_t> turn_order);
  // Delivers the sealed turns whose acknowledgements are past the grace,
  // measured on the tracker's clock.
  void flush_overdue();
  // Delivers every sealed turn, whatever it still waits for; open turns
  // stay and go on taking stamps.
  void flush();
  // The session's stop: every held turn goes out, open ones too.
  void flush_at_stop() override;

  // -- Stage stamps -------------------------------------------------------------

  // The pause classifier changed state (voice-activity thread). `state` is
  // a pause state's wire text (any case, blanks around allowed).
  void on_pause(std::string_view state, std::int64_t ts_ms, double silence_ms);
  // Vestrel asked for a pause report for `turn_order` (or the open turn).
  void on_request_vad_pause(std::optional<std::int64_t> turn_order = {}, std::optional<std::string> reason = {},
                            std::optional<std::int64_t> ts_ms = {});
  // A `vad_pause` report with `state` left for Vestrel.
  void on_force_sent(std::string_view state, std::optional<std::int64_t> ts_ms = {});
  void on_token(const TokenStamp& token);
  // A commit was cut for the turn receiving tokens; untracked when no turn
  // is open. `boundary_kind` is its wire text.
  void on_commit_dispatched(const std::string& commit_id, std::string_view boundary_kind, std::int64_t word_count,
                            std::optional<std::u32string> text = {}, std::optional<std::int64_t> ts_ms = {});
  void on_commit_stage(std::string_view commit_id, const CommitStageReport& report);
  void on_commit_emitted(std::string_view commit_id, std::optional<std::int64_t> ts_ms = {},
                         std::optional<std::u32string> text = {});
  // The app's `inject.ack`: `app_timing` is its `timing` map, whose
  // "arrival_ts_ms", "injected_ts_ms", "planning_ms", "native_insert_ms"
  // and "tail_restore_ms" may be missing or loosely typed (read with
  // command_values::read_int); anything but a map counts as an empty one.
  void on_commit_acked(std::string_view commit_id, const base::Json& app_timing,
                       std::optional<std::int64_t> ts_ms = {});
  void on_reconcile(const ReconcileStamp& reconcile);
  void on_reconcile_applied(std::optional<std::int64_t> turn_order, std::optional<std::int64_t> ts_ms = {});

 private:
  // A held turn with the commits it still waits for.
  struct HeldTurn {
    TurnTiming sheet;
    std::vector<std::string> pending_emits;
    std::vector<std::string> pending_acks;  // only with wait_for_acks
  };
  // A parked pause request (reason) or pause report (state).
  struct ParkedStamp {
    std::int64_t ts_ms = 0;
    std::optional<std::string> text = {};
  };
  using Rows = std::vector<base::Json>;

  std::int64_t stamp_time(std::optional<std::int64_t> ts_ms) const { return ts_ms ? *ts_ms : clock_(); }
  // Runs `body` under the lock with a batch to fill, then delivers the
  // batch after letting go.
  template <class Body>
  void with_lock_then_deliver(Body&& body);
  static void deliver(Rows rows, const RowSink& sink);

  // Operations that run with `lock_` held. Rows are appended to `rows`.
  HeldTurn* held_locked(std::int64_t turn_order);
  HeldTurn& turn_locked(std::int64_t turn_order);
  void stamp_arm_locked(TurnTiming& turn) const;
  CommitTiming* commit_locked(std::string_view commit_id);
  HeldTurn* open_turn_locked();
  bool finished_locked(std::int64_t turn_order) const;
  void finish_if_ready_locked(HeldTurn& turn, Rows& rows);
  void finish_locked(HeldTurn& turn, Rows& rows);
  void flush_overdue_locked(std::int64_t now_ms, Rows& rows);
  void adopt_connection_locked(std::int64_t connection, Rows& rows);
  void evict_oldest_open_locked(Rows& rows);
  void flush_stale_sealed_locked(Rows& rows);
  // Finishes the held turns `pick` selects, oldest first.
  template <class Pick>
  void finish_each_locked(Pick&& pick, Rows& rows);
  void withdraw_pause_locked();
  void park_pause_locked(std::string_view state, std::int64_t ts_ms, std::int64_t speech_end);

  mutable std::mutex lock_;
  TurnTimingSettings::Clock clock_;
  RowSink on_row_;
  std::string session_id_;
  bool wait_for_acks_ = false;
  std::int64_t ack_grace_ms_ = 0;
  TurnTimingArm arm_;
  // Oldest first. Held through pointers so that a turn stays put while the
  // list changes around it.
  std::vector<std::unique_ptr<HeldTurn>> turns_;
  std::optional<std::int64_t> current_turn_;
  std::optional<PauseStamp> parked_pause_;
  std::optional<ParkedStamp> parked_request_;
  std::optional<ParkedStamp> parked_report_;
  std::unordered_map<std::string, std::int64_t> commit_turn_;
  std::deque<std::int64_t> finished_;  // at most REMEMBERED_FINISHED_TURNS
  std::optional<std::int64_t> connection_;
};

template <class Body>
void TurnTimingTracker::with_lock_then_deliver(Body&& body) {
  Rows rows;
  RowSink sink;
  {
    const std::lock_guard guard(lock_);
    body(rows);
    // Copied while the lock is held, so that a sink replaced from another
    // thread is seen whole.
    if (!rows.empty()) sink = on_row_;
  }
  deliver(std::move(rows), sink);
}

// Applies a soft or hard pause to a turn: within one turn the latest
// silence wins, and a hard pause deepening the same silence keeps the soft
// pause's speech end.
void apply_pause(TurnTiming& turn, std::string_view state, std::int64_t ts_ms, std::int64_t speech_end);

}  // namespace corvane
