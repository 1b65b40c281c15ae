#pragma once
// The engine's token path, built once per engine over its pending buffer
// and boundary detector: the commit timers, the direct commit, the
// structural-command cut and the token decisions, with the engine-side
// services they report to (idle clock, statistics, `stt.activity`, turn
// timing, the recognition client's pause reports, `audio.pause`).
//
// Everything runs on the engine's loop. A token delivered from another
// thread is posted there in its order, so an append never interleaves with
// a commit the timers build: a commit's build and the buffer's reset happen
// in one loop step, and the buffer is reset before the commit is handed on.
//
// A live commit first lets a stopped take's held words go out, then carries
// the session's pause state, last speech frame, sync-slice flag and, with
// turn replace, its turn fields. Built commits go to
// `Corvane::Impl::commit_sink`; while it is null a commit is counted and
// logged as lost.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "base/task_group.h"
#include "corvane/intake/command_hold.h"
#include "corvane/intake/direct_commit.h"
#include "corvane/intake/dispatch_scheduler.h"
#include "corvane/intake/engine_dispatch_views.h"
#include "corvane/intake/pause_events.h"
#include "corvane/intake/structural_isolation.h"
#include "corvane/intake/sync_slice_holds.h"
#include "corvane/intake/token_intake.h"
#include "corvane/session/engine.h"
#include "corvane/turns/commit_turns.h"
#include "corvane/turns/held_turn_resolution.h"
#include "corvane/turns/turn_head_ledger.h"
#include "corvane/turns/turn_start.h"

namespace corvane {

class EngineTokenPath final : private TokenIntakeHost,
                               private PauseEventServices,
                               private CommitSink,
                               private LiveCommitHooks,
                               private TurnStartSources {
 public:
  // The buffer manager and the detector of `impl` must exist; their clock is
  // `clock.monotonic_ms`.
  EngineTokenPath(Corvane::Impl& impl, DispatchClock clock);
  ~EngineTokenPath() override;
  EngineTokenPath(const EngineTokenPath&) = delete;
  EngineTokenPath& operator=(const EngineTokenPath&) = delete;

  // The recognition client's token callback, from any thread.
  void deliver(const SttToken& token);
  // The same on the loop.
  void on_stt_token(SttToken token);

  // The voice-activity pipeline's callbacks, on the loop.
  void on_pause_state_change(PauseState state, const VadState& reading);
  void on_speech_onset();

  // The command words of the registry now in use.
  void refresh_command_words();
  // A fresh session: the speaking-time ceiling of the mode refresh.
  void start_session();
  // A fresh session's turns: none current, claimed or last. Before its
  // recognition client runs.
  void reset_turns();
  // The backstop loop, a session task.
  base::TaskHandle spawn_max_age_timer(base::TaskGroup& tasks);

  DispatchScheduler& scheduler() { return scheduler_; }
  DirectCommitter& committer() { return committer_; }
  TokenIntake& intake() { return intake_; }
  StructuralCommandIsolator& isolator() { return isolator_; }
  const CommitTurns& turns() const { return turns_; }
  TurnStart& turn_start() { return turn_start_; }
  TurnHeadLedger& turn_head_ledger() { return turn_head_ledger_; }
  CommandHold& command_hold() { return hold_; }
  // Commits built while no commit side was installed.
  std::int64_t lost_commits() const { return lost_commits_; }

 private:
  // TokenIntakeHost
  void note_token_arrival() override;
  void note_token_text(const SttToken& token) override;
  void emit_stt_activity(const SttToken& token) override;
  void turn_timing_on_token(const SttToken& token) override;
  void seal_turn(std::optional<std::int64_t> turn_order) override;
  void note_token_turn(std::int64_t turn_order) override { turn_start_.on_token_turn(turn_order, *this); }
  std::optional<std::int64_t> turn_head_dispatched_for() const override { return turns_.head_dispatched_for(); }
  std::optional<std::int64_t> last_reconciled_turn() const override { return turn_start_.last_reconciled_turn(); }
  SttToken with_reconcile_carry_prefix(const SttToken& token) override;
  bool should_emit_turn_reconcile(const SttToken& token) override;
  void emit_turn_reconcile(const SttToken& token) override;
  void seal_unrevised_turn(std::optional<std::int64_t> turn_order) override;

  // TurnStartSources
  ListSnapshot list_snapshot_for_turn_start() const override;
  std::u32string text_before_turn() const override;

  // PauseEventServices
  void turn_timing_on_pause(PauseState state, std::int64_t ts_ms, std::int64_t silence_ms) override;
  void report_vad_pause(PauseState state) override;
  void report_speech_started() override;
  void sync_slice_on_vad_pause(PauseState state) override;
  void emit_audio_pause(const VadState& vad_state) override;

  // CommitSink: the hand-over to the commit side.
  void accept(InjectCommit commit) override;

  // LiveCommitHooks
  void before_live_commit() override;
  void stamp_live_commit(InjectCommit& commit, std::u32string_view head_lookahead) override;

  TokenModes modes() const;

  // The held turn's reconcile or seal once its command hold ends, through
  // the same calls as any other turn end.
  class HeldTurnHost final : public HeldTurnResolveHost {
   public:
    explicit HeldTurnHost(EngineTokenPath& path) : path_(path) {}
    bool turn_replace_enabled() const override;
    std::optional<std::int64_t> current_turn_order() const override { return path_.turns_.current_turn_order(); }
    std::optional<std::int64_t> last_reconciled_turn() const override { return path_.last_reconciled_turn(); }
    void set_carry_prefix(ReconcileCarryPrefix carry) override { path_.turn_start_.set_carry_prefix(std::move(carry)); }
    bool should_emit_turn_reconcile(const SttToken& token) override { return path_.should_emit_turn_reconcile(token); }
    void emit_turn_reconcile(const SttToken& token) override { path_.emit_turn_reconcile(token); }
    void seal_unrevised_turn(std::optional<std::int64_t> turn_order) override {
      path_.seal_unrevised_turn(turn_order);
    }

   private:
    EngineTokenPath& path_;
  };

  Corvane::Impl& impl_;
  CommitTurns turns_;
  TurnHeadLedger turn_head_ledger_;
  TurnStart turn_start_{turns_, turn_head_ledger_};
  base::TaskGroup slot_tasks_;
  ManagerPendingView pending_view_;
  DetectorBoundaryQueries queries_;
  ManagerCommitSource source_;
  DispatchScheduler scheduler_;
  DirectCommitter committer_;
  SyncSliceHolds sync_;
  HeldTurnHost held_turn_host_{*this};
  CommandHold hold_;
  StructuralCommandIsolator isolator_;
  TokenIntake intake_;
  std::int64_t lost_commits_ = 0;
};

}  // namespace corvane
