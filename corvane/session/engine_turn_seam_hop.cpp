/*
 * Puts one question to the pre-inject hop: how the head of a turn should be cased after the text
 * before it. request classifies the seam and copies what the hop needs, resolve sends run to the
 * worker and waits, and run reduces the hop's answer to a resolution. A hop that throws or skips
 * the text counts as no answer, while a failed worker call gives the unchanged resolution. The
 * request carries the data between the two threads, so run does not read the caret or the turn's
 * start again.
 */
#include "corvane/session/engine_turn_seam_hop.h"

#include <exception>
#include <string>
#include <utility>

#include "base/failure.h"
#include "base/task_group.h"
#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/commit/worker_call.h"
#include "corvane/config/engine_log.h"
#include "corvane/preinject/format_outcome.h"
#include "corvane/turns/turn_head_words.h"
#include "corvane/turns/turn_seam_words.h"

namespace corvane {
namespace {

using engine_log::logger;

std::string turn_label(std::optional<std::int64_t> turn_order) {
  return turn_order ? std::to_string(*turn_order) : std::string(base::kNoneText);
}

}  // namespace

EngineTurnSeamHop::EngineTurnSeamHop(TurnSeamHopSetup setup) : setup_(std::move(setup)) {}

std::optional<TurnSeamRequest> EngineTurnSeamHop::request(std::optional<std::int64_t> turn_order,
                                                          std::u32string_view text,
                                                          const std::set<std::int64_t>& command_positions) const {
  const std::u32string text_before = setup_.text_before_turn ? setup_.text_before_turn() : std::u32string();
  const std::string_view reason = classify_turn_seam(text_before, text);
  // An empty reason means the head needs no judgement; the caret is not read in that case.
  if (reason.empty()) return std::nullopt;
  InjectionContext live;
  try {
    if (setup_.caret) live = setup_.caret->context_for_commit();
  } catch (...) {
    logger().debug("turn seam: caret context unavailable\n{}", base::describe_failure(std::current_exception()));
    // A failed caret reading does not cancel the request: the context is then built from the text
    // before the turn and a default reading.
    live = InjectionContext();
  }
  TurnSeamRequest out;
  out.turn_order = turn_order;
  // Copied because the parameter is only a view, while the request is used later on another
  // thread.
  out.text = std::u32string(text);
  out.command_positions = command_positions;
  out.context = build_turn_seam_context(text_before, live);
  out.reason = std::string(reason);
  logger().info("Turn seam hop requested: turn={} reason={} before={} head={} context_source={} boundary={}",
                turn_label(turn_order),
                out.reason, base::text_shape(out.tail_before()), base::text_shape(out.head_word()), out.context.source(),
                out.context.boundary());
  return out;
}

TurnSeamResolution EngineTurnSeamHop::run(const TurnSeamRequest& request) const {
  const double started_s = setup_.clock->monotonic_s();
  // Stays empty both when the hop skipped the text and when it threw; resolve_turn_seam_outcome
  // handles the two alike.
  std::optional<SeamHopAnswer> answer;
  try {
    HopOptions options;
    options.mode = std::string(MODE_PUNCTUATED);
    options.context = request.context;
    options.leading_join = JOIN_MARKS_ENABLED;
    const std::optional<HopResult> result = setup_.run_hop(request.text, options);
    if (result) {
      const FormatOutcome& outcome = result->outcome;
      answer = SeamHopAnswer{outcome.text, outcome.status, outcome.error_detail, outcome.latency_ms,
                             outcome.is_model_formatted()};
    }
  } catch (...) {
    logger().warning("turn seam hop raised \u2014 keeping reconcile text\n{}",
                     base::describe_failure(std::current_exception()));
  }
  TurnSeamResolution resolution = resolve_turn_seam_outcome(request, answer);
  // Zero stands for no reported latency, so the time measured here fills in: a start at 12.50 s
  // and an end at 12.75 s give 250 ms.
  if (resolution.latency_ms == 0.0) resolution.latency_ms = (setup_.clock->monotonic_s() - started_s) * 1000.0;
  logger().info("Turn seam hop turn={} {} before={} head={} -> {}",
                turn_label(request.turn_order),
                resolution.as_log_fields(), base::text_shape(request.tail_before()),
                base::text_shape(request.head_word()), base::text_shape(resolution.text));
  return resolution;
}

boost::asio::awaitable<TurnSeamResolution> EngineTurnSeamHop::resolve(TurnSeamRequest request) {
  try {
    // The closure keeps this object and its own copy of the request alive, since the worker may
    // still be running after the waiting task was cancelled. The request is copied, not moved,
    // because the fallback at the end needs it.
    std::function<TurnSeamResolution()> hop = [self = shared_from_this(), request] { return self->run(request); };
    auto call = co_await commit_detail::start_on_worker(setup_.worker, std::move(hop));
    co_await commit_detail::wait_call(call, *setup_.clock, std::nullopt);
    // Rethrown on the loop so that a worker's error takes the same path as a failed wait. The
    // value may be read only after this check.
    if (call->error) std::rethrow_exception(call->error);
    co_return std::move(*call->value);
  } catch (...) {
    // Whatever the worker raised, the reconcile keeps its text; only the
    // waiting task's cancellation goes on.
    if (base::is_cancellation(std::current_exception())) throw;
    logger().warning("turn seam hop failed \u2014 keeping reconcile text\n{}",
                     base::describe_failure(std::current_exception()));
  }
  // Reached only after a failure other than cancellation.
  co_return unchanged_resolution(request, SEAM_STATUS_UNAVAILABLE, "executor_error");
}

}  // namespace corvane
