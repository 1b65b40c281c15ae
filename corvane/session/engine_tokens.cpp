#include "corvane/session/engine_tokens.h"

#include <exception>
#include <string>
#include <utility>

#include <boost/asio/post.hpp>

#include "base/unicode.h"
#include "corvane/commit/stop_flush.h"
#include "corvane/intake/command_hold_rules.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_cut_marks.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_turn_reconcile.h"

namespace corvane {

using engine_detail::logger;
namespace asio = boost::asio;

EngineTokenPath::EngineTokenPath(Corvane::Impl& impl, DispatchClock clock)
    : impl_(impl),
      slot_tasks_(impl.loop.get_executor(), "dispatch", "corvane.engine"),
      pending_view_(*impl.text.buffer_mgr),
      queries_(*impl.text.boundary_detector),
      source_(*impl.text.buffer_mgr, *impl.text.boundary_detector,
              CommitListStaging{.tracker = &impl.text.list_tracker, .text_before = [this] { return text_before_turn(); }}),
      scheduler_(DispatchScheduler::Setup{
          .pending = &pending_view_,
          .session = &impl.session,
          .boundary_detector = &queries_,
          .tasks = &slot_tasks_,
          .dispatch_fn = [this](std::optional<BoundaryKind> kind) { committer_.dispatch_or_commit_direct(kind); },
          .word_split_dispatch_fn = [this] { committer_.max_age_dispatch_with_word_split(); },
          .max_pending_age_while_speaking_ms = impl.recognition.max_pending_age_while_speaking_ms,
          // The backstop leaves a held command to its hold.
          .hold_active_fn = [this] { return hold_.armed(); },
          .clock = clock,
      }),
      committer_(
          source_, *this, [this] { scheduler_.cancel_pause_dispatch(); },
          [this] { return hold_.keeps_buffer_from_max_age(); }, this),
      sync_(SyncSliceHolds::Setup{
          .manager = impl.text.buffer_mgr.get(),
          .detector = impl.text.boundary_detector.get(),
          .starters = [this] { return holdback_starter_tuples(impl_.text.command_processor->registry()); },
          .commit = [this](BoundaryKind kind) { committer_.dispatch_or_commit_direct(kind); },
          .last_command_tail_word = &impl.text.last_sync_command_tail_word,
      }),
      hold_(CommandHold::Setup{
          .manager = impl.text.buffer_mgr.get(),
          .detector = impl.text.boundary_detector.get(),
          .tasks = &slot_tasks_,
          .clock = clock,
          .window_ms = [this] { return impl_.recognition.u3pro_command_hold_ms; },
          .multi_word_phrases = [this] { return impl_.text.command_processor->registry().get_multi_word_phrases(); },
          .commit = [this](BoundaryKind kind) { committer_.dispatch_or_commit_direct(kind); },
          // Only a sync-slice client can tell what it still owes.
          .has_pending_audio =
              [this] { return impl_.recognition.stt_client && impl_.recognition.stt_client->has_pending_audio(); },
          .count_drop = [this] { return ++impl_.reporting.session_stats->dez_pure_incomplete_command_drops; },
          .on_resolved = [this](const HeldTurnCarry& carry,
                                bool dropped) { resolve_held_turn(carry, dropped, held_turn_host_); },
          .sync = &sync_,
          .sync_slice = [this] { return impl_.recognition.sync_slice_stt; },
          .optional_range_window_ms = [this] { return impl_.recognition.sync_optional_range_hold_ms; },
      }),
      intake_(TokenIntake::Parts{
          .manager = impl.text.buffer_mgr.get(),
          .detector = impl.text.boundary_detector.get(),
          .scheduler = &scheduler_,
          .committer = &committer_,
          .isolator = &isolator_,
          .session = &impl.session,
          .host = this,
          .modes = [this] { return modes(); },
          .command_hold = &hold_,
          .sync = &sync_,
      }) {
  refresh_command_words();
}

// The slot tasks hold the views and the committer: they end before those go.
EngineTokenPath::~EngineTokenPath() { slot_tasks_.cancel_all(); }

TokenModes EngineTokenPath::modes() const {
  const EngineRecognitionSide& recognition = impl_.recognition;
  return TokenModes{
      .sync_slice = recognition.sync_slice_stt,
      .final_only = recognition.final_only_commits,
      .dez_endpointing = recognition.dez_endpointing,
      .turn_replace = recognition.turn_replace_enabled,
      .word_count_settle_ms = recognition.u3pro_word_count_settle_ms,
  };
}

void EngineTokenPath::refresh_command_words() {
  const commands::CommandRegistry& registry = impl_.text.command_processor->registry();
  intake_.set_command_words(CommandFirstWords{
      .all = registry.get_all_command_first_words(),
      .action = registry.get_action_command_first_words(),
      .punct = registry.get_punctuation_command_first_words(),
  });
  isolator_.set_phrases(registry.get_pass_through_structural_phrases());
}

void EngineTokenPath::start_session() {
  scheduler_.set_max_pending_age_while_speaking_ms(
      static_cast<double>(impl_.recognition.max_pending_age_while_speaking_ms));
}

base::TaskHandle EngineTokenPath::spawn_max_age_timer(base::TaskGroup& tasks) {
  return tasks.spawn("max_age_timer", [this](base::CancelToken token) { return scheduler_.max_age_timer_loop(token); });
}

// ---------------------------------------------------------------------------
// Tokens

void EngineTokenPath::deliver(const SttToken& token) {
  if (impl_.loop.get_executor().running_in_this_thread()) {
    on_stt_token(token);
    return;
  }
  impl_.loop_poster()([this, token]() mutable { on_stt_token(std::move(token)); });
}

void EngineTokenPath::on_stt_token(SttToken token) {
  const bool is_final = token.is_final;
  if (impl_.cut_marks) impl_.cut_marks->observe_token(token);
  // A failure ends the token's handling here (the seal below does not run
  // for it) and reaches the recognition client, which drops the token.
  intake_.on_token(std::move(token));
  // The turn's last commit and its reconcile are built by now.
  if (is_final && impl_.cut_marks) impl_.cut_marks->turn_sealed();
}

void EngineTokenPath::note_token_arrival() { impl_.presence.last_stt_token_time = impl_.services.monotonic_s(); }

void EngineTokenPath::note_token_text(const SttToken& token) {
  if (impl_.recognition.first_token_ts_ms == 0) impl_.recognition.first_token_ts_ms = token.ts_ms;
  impl_.reporting.session_stats->raw_stt_text += token.text;
}

void EngineTokenPath::emit_stt_activity(const SttToken& token) {
  if (!impl_.lifecycle.loop_bound) return;
  asio::post(impl_.loop, [bus = impl_.event_bus.get(), token] { bus->emit_stt_activity(token); });
}

void EngineTokenPath::turn_timing_on_token(const SttToken& token) {
  TokenStamp stamp;
  stamp.turn_order = token.turn_order;
  stamp.has_text = !base::unicode::strip(token.text).empty();
  stamp.is_final = token.is_final;
  stamp.force_to_eot_ms = token.force_to_eot_ms;
  stamp.force_reason = token.force_reason;
  stamp.turn_open_ms = token.turn_open_ms;
  stamp.request_to_report_ms = token.request_to_report_ms;
  stamp.report_to_force_ms = token.report_to_force_ms;
  stamp.head_warmup_held_words = token.head_warmup_held_words;
  if (token.is_final) {
    stamp.streamed_text = token.streamed_turn_text;
    stamp.final_text = token.turn_text;
  }
  stamp.connection = token.connection;
  impl_.turn_timings.for_session()->on_token(stamp);
}

void EngineTokenPath::reset_turns() {
  turns_.reset();
  turn_start_.reset();
  turn_head_ledger_.clear();
}

ListSnapshot EngineTokenPath::list_snapshot_for_turn_start() const {
  return corvane::list_snapshot_for_turn_start(impl_.text.list_tracker, text_before_turn());
}

// A click-insert lands mid-sentence: the caret reading, not the engine's
// own tail (the end of the previous sentence), is what the turn follows.
// Without a reading the engine's own tail is the document it knows: a
// spoken "next number" continues the list it typed there.
std::u32string EngineTokenPath::text_before_turn() const {
  const InjectionContext context = impl_.text.caret_tracker.context_for_commit();
  if (context.source() != "none") return context.text_before();
  return impl_.text.post_processor ? impl_.text.post_processor->injected_tail() : std::u32string();
}

// Until the reconcile is built (it comes after the commit side), no turn is
// reconciled or sealed.
SttToken EngineTokenPath::with_reconcile_carry_prefix(const SttToken& token) {
  return impl_.turn_reconcile ? impl_.turn_reconcile->builder().with_carry_prefix(token) : token;
}

bool EngineTokenPath::should_emit_turn_reconcile(const SttToken& token) {
  return impl_.turn_reconcile && impl_.turn_reconcile->builder().should_emit(token);
}

void EngineTokenPath::emit_turn_reconcile(const SttToken& token) {
  if (impl_.turn_reconcile) impl_.turn_reconcile->builder().emit(token);
}

void EngineTokenPath::seal_unrevised_turn(std::optional<std::int64_t> turn_order) {
  if (impl_.turn_reconcile) impl_.turn_reconcile->builder().seal_unrevised(turn_order);
}

bool EngineTokenPath::HeldTurnHost::turn_replace_enabled() const {
  return path_.impl_.recognition.turn_replace_enabled;
}

void EngineTokenPath::seal_turn(std::optional<std::int64_t> turn_order) {
  impl_.turn_timings.for_session()->seal_turn(turn_order);
}

// ---------------------------------------------------------------------------
// Pause events

void EngineTokenPath::on_pause_state_change(PauseState state, const VadState& reading) {
  const CommitModeFlags flags{.sync_slice_stt = impl_.recognition.sync_slice_stt,
                              .dez_endpointing = impl_.recognition.dez_endpointing};
  corvane::on_pause_state_change(state, reading, flags, impl_.session, *this, scheduler_);
}

void EngineTokenPath::on_speech_onset() { corvane::on_speech_onset(*this); }

void EngineTokenPath::turn_timing_on_pause(PauseState state, std::int64_t ts_ms, std::int64_t silence_ms) {
  impl_.turn_timings.for_session()->on_pause(wire_value(state), ts_ms, static_cast<double>(silence_ms));
}

void EngineTokenPath::report_vad_pause(PauseState state) {
  if (impl_.recognition.stt_client) impl_.recognition.stt_client->report_vad_pause(state);
}

void EngineTokenPath::report_speech_started() {
  if (impl_.recognition.stt_client) impl_.recognition.stt_client->report_speech_started();
}

// The sync-slice client closes slices on these; its report_vad_pause stays
// a no-op, so each state reaches it once.
void EngineTokenPath::sync_slice_on_vad_pause(PauseState state) {
  if (impl_.recognition.stt_client) impl_.recognition.stt_client->on_vad_pause(state);
}

void EngineTokenPath::emit_audio_pause(const VadState& vad_state) {
  if (!impl_.lifecycle.loop_bound) return;
  asio::post(impl_.loop, [bus = impl_.event_bus.get(), vad_state] { bus->emit_audio_pause(vad_state); });
}

// ---------------------------------------------------------------------------
// Live commits

void EngineTokenPath::before_live_commit() {
  if (impl_.commit_side) impl_.commit_side->stop_flush.release_superseded_tail();
}

void EngineTokenPath::stamp_live_commit(InjectCommit& commit, std::u32string_view head_lookahead) {
  commit.pause_state_at_emit = std::string(wire_value(impl_.session.pause_state));
  const PauseClassifier* classifier = impl_.audio.vad_pipeline ? impl_.audio.vad_pipeline->classifier() : nullptr;
  commit.last_speech_frame_ts_ms = classifier ? classifier->last_speech_frame_ts_ms() : 0;
  commit.from_sync_slice = impl_.recognition.sync_slice_stt;
  if (impl_.recognition.turn_replace_enabled) {
    turns_.stamp(commit, head_lookahead);
  } else {
    commit.head_lookahead.clear();
  }
  if (impl_.cut_marks) impl_.cut_marks->before_commit(commit);
}

// ---------------------------------------------------------------------------
// The hand-over

void EngineTokenPath::accept(InjectCommit commit) {
  if (impl_.commit_sink) {
    impl_.commit_sink->accept(std::move(commit));
    return;
  }
  ++lost_commits_;
  logger().warning("No commit path: commit lost ({} words, boundary={}, {} lost this run)",
                   commit.word_count, wire_value(commit.boundary_kind), lost_commits_);
}

}  // namespace corvane
