#include "app/postedit/background/dispatcher.h"

#include <chrono>

#include "app/dictation/session_health.h"
#include "app/postedit/background/scheduling.h"

namespace app {

void PostEditDispatcher::start(const PostEditCandidate& candidate, std::int64_t version) {
  deps_.tasks.spawn([this, candidate, version]() { return dispatchCandidate(candidate, version); });
}

QCoro::Task<> PostEditDispatcher::dispatchCandidate(PostEditCandidate candidate, std::int64_t version) {
  PostEditScheduler& service = deps_.service;
  service.beginDispatch();
  service.inFlightCandidate() = candidate;
  const std::int64_t generation = service.sessionGeneration();
  const std::int64_t handledAtStart = service.handledVersion();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(service.wallNow().time_since_epoch()).count();
  const std::string dispatchId = "bpe_" + std::to_string(micros) + "_" + std::to_string(++dispatchSeq_);
  DispatchEnd end;
  std::exception_ptr error;
  try {
    PostEditDispatcherDeps::SnapshotJob build =
        [this, candidate, dispatchId, version]() -> QCoro::Task<std::optional<PostEditDispatchSnapshot>> {
      std::optional<FocusedTextInfo> read;
      if (deps_.readTarget) {
        auto reading = deps_.readTarget(candidate);
        read = co_await reading;
      }
      if (!read) co_return std::nullopt;
      co_return SnapshotBuilder::build(deps_.service, candidate, dispatchId, version, *read);
    };
    auto building = deps_.snapshotJob ? deps_.snapshotJob(std::move(build)) : build();
    const std::optional<PostEditDispatchSnapshot> snapshot = co_await building;
    SessionHealthNotifier* health = deps_.health ? deps_.health() : nullptr;
    if (snapshot) {
      const auto started = service.now();
      service.counters().increment("request_sent");
      service.dispatchLog().recordDispatch(started);
      service.dispatchLog().raiseKnownExtent(snapshot->rangeEnd);
      auto requesting = deps_.port.postEdit(requestFor(*snapshot, deps_.systemPrompt ? deps_.systemPrompt() : "",
                                                       deps_.userHints ? deps_.userHints() : ""));
      Outcome<DocumentPostEditResponse> result = co_await requesting;
      const std::int64_t latency =
          std::chrono::duration_cast<std::chrono::milliseconds>(service.now() - started).count();
      if (!result.ok()) {
        service.log().warning("Background post-edit request failed: " + toUtf8(result.failure().message()),
                              "bpe_request_failed");
        if (health != nullptr) health->recordBpeRequest(latency, false);
      } else if (service.sessionGeneration() != generation) {
        service.counters().increment("inflight_dropped_superseded");
        service.log().debug(
            "Dropping in-flight background post-edit response \u2014 superseded by session handoff (dispatchId=" +
            dispatchId + ")");
      } else {
        const DocumentPostEditResponse& reply = result.value();
        std::vector<DocumentPostEditSpan> edits(reply->edits.begin(), reply->edits.end());
        end.replyHadEdits = reply->changed && !edits.empty();
        if (end.replyHadEdits) service.counters().increment("engine_changed");
        service.log().debug("Background post-edit response received (dispatchId=" + dispatchId +
                            ", requestLatencyMs=" + std::to_string(latency) +
                            ", changed=" + (reply->changed ? "true" : "false") +
                            ", edits=" + std::to_string(edits.size()) + ")");
        PostEditApplyResult applied;
        if (deps_.apply) {
          auto applying = deps_.apply({*snapshot, reply, std::move(edits), latency, service.now()});
          applied = co_await applying;
        }
        end.outcome = applied.outcome;
        end.applyFailureReason = applied.failureReason;
        if (health != nullptr) {
          health->recordBpeRequest(latency, true, applied.outcome != PostEditApplyOutcome::applyFailed);
        }
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  DispatchEnding::finish(service, candidate, handledAtStart, end);
  if (error) std::rethrow_exception(error);
}

}  // namespace app
