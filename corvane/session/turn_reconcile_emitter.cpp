#include "corvane/session/turn_reconcile_emitter.h"

#include <exception>
#include <string>
#include <utility>

#include "base/task_group.h"
#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/commit/postprocess/first_word_casing.h"
#include "corvane/commit/postprocess/seam_joins.h"
#include "corvane/config/engine_log.h"

namespace corvane {
namespace {

using engine_log::logger;

std::string turn_label(std::optional<std::int64_t> turn_order) {
  return turn_order ? std::to_string(*turn_order) : std::string(base::kNoneText);
}

std::vector<std::int64_t> as_sequence(const std::set<std::int64_t>& positions) {
  return {positions.begin(), positions.end()};
}

void become_seal(TurnReconcileJob& job) {
  job.text.clear();
  job.command_positions.clear();
  job.no_change = true;
}

}  // namespace

boost::asio::awaitable<void> TurnReconcileEmitter::emit_ordered(TurnReconcileJob job) {
  const std::shared_ptr<OrderedEmitGate> gate = host_.emit_gate();
  bool should_commit = true;
  if (gate) {
    try {
      should_commit = co_await gate->wait_turn(job.emit_seq);
    } catch (...) {
      // Given up before its turn: the numbers behind it need not wait.
      gate->release(job.emit_seq);
      throw;
    }
  }
  // Whatever ends the text steps or the send, the number is released; the
  // failure then ends the task and nothing is sent.
  std::exception_ptr failure;
  try {
    co_await settle_text(job);
    send(job);
  } catch (...) {
    failure = std::current_exception();
  }
  if (gate && should_commit) co_await gate->commit(job.emit_seq);
  if (failure) std::rethrow_exception(failure);
}

boost::asio::awaitable<void> TurnReconcileEmitter::settle_text(TurnReconcileJob& job) {
  const std::u32string injected = host_.take_injected_text(job.turn_order);
  const std::u32string before_merge = job.text;
  if (!job.text.empty() && !injected.empty()) {
    InjectedMergeResult merged = host_.apply_final_revisions(job.streamed_text, job.text, injected);
    logger().info("Turn reconcile turn={} applied over injected text: {}", turn_label(job.turn_order),
                  merged.stats.as_log_fields());
    if (merged.text != job.text) {
      job.command_positions = remap_command_positions(job.text, job.command_positions, merged.text);
      job.text = std::move(merged.text);
    }
  }
  if (!job.text.empty() && !job.words_only) {
    auto [collapsed, positions] = postprocess::collapse_clause_mark_before_stop_tracked(job.text, job.command_positions);
    if (collapsed != job.text) {
      job.text = std::move(collapsed);
      job.command_positions = std::move(positions);
    }
  }
  if (!job.text.empty()) {
    auto [checked, positions] = co_await host_.spellcheck_reconcile_text(job.text, as_sequence(job.command_positions),
                                                                         job.upstream_spellcheck);
    job.text = std::move(checked);
    job.command_positions = std::set<std::int64_t>(positions.begin(), positions.end());
  }
  if (job.seam_request && !job.text.empty()) {
    job.seam_request->text = job.text;
    job.seam_request->command_positions = job.command_positions;
  }
  const std::optional<TurnHeadDecision> decision = host_.turn_head_decision_for(job.turn_order);
  if (decision && decision->covers(job.text)) {
    settle_head_from_decision(job, *decision);
  } else if (job.seam_request) {
    co_await settle_head_by_seam(job, decision);
  }
  if (!job.text.empty() && !job.words_only) {
    // Only letter case changes: the positions stay valid.
    job.text = postprocess::restore_line_start_capitals(job.text, before_merge);
  }
}

void TurnReconcileEmitter::settle_head_from_decision(TurnReconcileJob& job, const TurnHeadDecision& decision) {
  auto [text, positions] = decision.apply(job.text, job.command_positions);
  job.text = std::move(text);
  job.command_positions = std::move(positions);
  logger().info("Turn reconcile turn={} seq={} keeps head {} decided by {} \u2014 no second hop{}",
                turn_label(job.turn_order), job.emit_seq, base::text_shape(decision.head),
                decision.source, job.seal_when_unchanged ? "; becomes a seal" : "");
  if (job.seal_when_unchanged) become_seal(job);
}

boost::asio::awaitable<void> TurnReconcileEmitter::settle_head_by_seam(
    TurnReconcileJob& job, const std::optional<TurnHeadDecision>& decision) {
  const TurnSeamRequest& request = *job.seam_request;
  std::optional<TurnSeamResolution> resolution = resolve_function_word_head(request);
  if (resolution) {
    logger().info("Turn reconcile turn={} seq={} lowercases head {} as a function word \u2014 no hop",
                  turn_label(job.turn_order), job.emit_seq, base::text_shape(request.head_word()));
  } else {
    resolution = co_await host_.resolve_turn_seam(request);
  }
  if (resolution->status == SEAM_STATUS_UNAVAILABLE && decision) {
    resolution = carry_head_case(*decision, request);
    logger().info("Turn seam hop turn={} unavailable for rewritten head {} \u2014 {} verdict carried over: {}",
                  turn_label(job.turn_order), base::text_shape(request.head_word()),
                  decision->source, resolution->as_log_fields());
  }
  if (resolution->changed()) {
    job.text = std::move(resolution->text);
    job.command_positions = std::move(resolution->command_positions);
  } else if (job.seal_when_unchanged) {
    logger().info(
        "Turn reconcile turn={} seq={} becomes a seal: seam hop left the text unchanged and the final matched its "
        "partials",
        turn_label(job.turn_order), job.emit_seq);
    become_seal(job);
  }
}

void TurnReconcileEmitter::send(const TurnReconcileJob& job) {
  ReconcileStamp stamp;
  stamp.turn_order = job.turn_order;
  stamp.no_change = job.no_change;
  stamp.text = job.text;
  host_.on_reconcile(stamp);
  TurnReconcileEvent event;
  event.session_id = job.session_id.empty() ? host_.session_id() : job.session_id;
  event.turn_order = job.turn_order;
  event.text = job.text;
  event.command_positions = as_sequence(job.command_positions);
  event.emit_seq = job.emit_seq;
  event.words_only = job.words_only;
  event.no_change = job.no_change;
  host_.emit_turn_reconcile(event);
}

}  // namespace corvane
