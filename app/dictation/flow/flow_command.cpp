#include "app/dictation/flow/flow_command.h"

#include <exception>
#include <utility>

#include "app/core/time/bounded_wait.h"
#include "app/dictation/voice_trigger_patterns.h"

namespace app {

QCoro::Task<> FlowCommand::showOutcome(std::string state, std::chrono::milliseconds shown, std::int64_t generation) {
  deps_.host.overlay.setFlowState(state, "");
  co_await sleepFor(deps_.host.scheduler, shown);
  if (current(generation)) deps_.host.overlay.setFlowState("inactive", "");
}

QCoro::Task<> FlowCommand::showFailure(std::string label, std::string error, std::int64_t generation) {
  deps_.host.overlay.setProcessing(true, label);
  deps_.host.setError(std::move(error));
  co_await showOutcome("error", kEditErrorShown, generation);
}

QCoro::Task<> FlowCommand::run(Text text, PlaceholderSession session, std::optional<PlaceholderSession> rerun,
                               std::int64_t generation) {
  const Text clean = cleanFlowDareduziv(text);
  log_.info("Handling Flow command: " + std::to_string(clean.size()) + " chars (" + std::to_string(text.size()) +
            " raw), " + std::to_string(session->placeholders.size()) + " fields");
  FlowFieldMapper* mapper = deps_.mapper();
  if (!mapper) {
    log_.warning("Flow: mapper client not available");
    co_await showFailure("Flow not available", "Flow not available.", generation);
    co_return;
  }
  bool failedUnexpectedly = false;
  try {
    deps_.host.overlay.setFlowState("processing", "");
    const bool isRerun = rerun.has_value();
    const FlowResult result = co_await deps_.filler.execute(clean, std::move(session), *mapper, std::move(rerun));
    if (!deps_.host.alive()) co_return;
    if (deps_.host.generation() != generation) {
      log_.info("Flow result arrived after session was superseded \u2014 discarding");
      co_return;
    }
    log_.info(std::string("Flow result: success=") + (result->success ? "true" : "false") + ", " +
              std::to_string(result->filledFields) + "/" + std::to_string(result->totalFields) +
              " filled, rerun=" + (isRerun ? "true" : "false") + ", latency=" +
              std::to_string(result->mappingLatencyMs.value_or(0)) + "ms");
    if (isRerun && !result->success) {
      log_.info("Flow re-run: 0 fills \u2014 nothing to update");
      co_await showOutcome("complete", kEditOutcomeShown, generation);
    } else if (result->success && result->fillPlan) {
      deps_.storeFill(*result->fillPlan);
      co_await showOutcome("complete", kEditOutcomeShown, generation);
    } else if (result->error) {
      log_.warning("Flow failed: " + toUtf8(*result->error));
      co_await showFailure("Flow failed", "Autofill failed to apply. Please try again.", generation);
    }
  } catch (...) {
    log_.error("Flow failed unexpectedly", "", {}, std::current_exception());
    failedUnexpectedly = true;
  }
  // The handler cannot wait: the overlay's error runs after it.
  if (failedUnexpectedly && current(generation)) {
    co_await showFailure("Flow failed", "Couldn't fill fields. Try again or use 'next field'.", generation);
  }
}

}  // namespace app
