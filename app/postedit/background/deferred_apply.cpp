#include "app/postedit/background/deferred_apply.h"

#include <string>

#include "app/postedit/background/apply.h"
#include "app/postedit/background/dispatch.h"
#include "app/postedit/background/scheduling.h"

namespace app {

DeferredApply::~DeferredApply() {
  *alive_ = false;
  timer_.cancel();
}

StashConditions DeferredApply::conditions() const {
  const PostEditScheduler& service = deps_.service;
  return StashConditions{.dictationJobsPending = service.dictationJobsPending(),
                         .burstActive = service.burstActive(),
                         .pauseState = service.pauseState(),
                         .lastCommitAt = service.field().lastCommitAt,
                         .now = service.now()};
}

QCoro::Task<PostEditApplyResult> DeferredApply::applyOrStash(PostEditApplyRequest request) {
  const StashConditions now = conditions();
  if (!StashPolicy::held(now, request.snapshot.content.allowApplyDuringSpeech)) {
    auto applying = deps_.apply(std::move(request));
    co_return co_await applying;
  }
  PostEditScheduler& service = deps_.service;
  service.counters().increment("deferred_pending_speech");
  const std::string dispatchId = request.snapshot.dispatchId;
  const std::optional<std::string> replaced = stash_.stash(std::move(request), dispatchId, now.now);
  if (replaced) service.log().warning("Dropping stashed response for " + *replaced + " in favor of " + dispatchId);
  arm(StashPolicy::quietRemaining(now));
  co_return PostEditApplyResult{.outcome = PostEditApplyOutcome::deferred};
}

void DeferredApply::arm(std::chrono::milliseconds wanted) {
  timer_.cancel();
  const std::chrono::milliseconds delay = StashPolicy::deferDelay(conditions(), wanted);
  timer_ = deps_.clock.after(delay, [this, alive = alive_] {
    if (*alive) replayStash();
  });
}

void DeferredApply::replayStash() {
  timer_ = TimerHandle();
  PostEditScheduler& service = deps_.service;
  if (!service.isEnabled()) {
    service.quietDown();
    cancel();
    return;
  }
  if (!stash_.entry()) return;
  const StashConditions now = conditions();
  const bool held = StashPolicy::held(now, stash_.entry()->reply.snapshot.content.allowApplyDuringSpeech);
  switch (stash_.tick(held, now.now)) {
    case ResponseStash<PostEditApplyRequest>::Tick::nothing:
      return;
    case ResponseStash<PostEditApplyRequest>::Tick::wait:
      arm(StashPolicy::quietRemaining(now));
      return;
    case ResponseStash<PostEditApplyRequest>::Tick::exhausted: {
      auto entry = stash_.take();
      const PostEditDispatchSnapshot& snapshot = entry->reply.snapshot;
      const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now.now - entry->stashedAt).count();
      service.counters().increment("dropped_stash_exhausted");
      service.log().warning("Stash exhausted for " + entry->dispatchId + " after " + std::to_string(age) +
                            "ms (attempts=" + std::to_string(entry->attempts) +
                            ") \u2014 requeueing exact snapshot range");
      const std::string tag = "stash_exhausted_replay";
      service.replayQueue().enqueue(
          buildReplayCandidate(service, snapshot.targetRevision, snapshot.rangeStart, snapshot.rangeEnd,
                               snapshot.content.allowApplyDuringSpeech, snapshot.focusKey, snapshot.windowIds, tag),
          tag, now.now);
      service.bumpWorkVersion();
      service.scheduleDispatch("stash exhausted exact replay");
      return;
    }
    case ResponseStash<PostEditApplyRequest>::Tick::apply: {
      auto entry = stash_.take();
      deps_.tasks.spawn([this, request = std::move(entry->reply)]() mutable { return applyStashed(std::move(request)); });
      return;
    }
  }
}

QCoro::Task<> DeferredApply::applyStashed(PostEditApplyRequest request) {
  const std::shared_ptr<bool> alive = alive_;
  // Its outcome goes nowhere: the dispatch already ended as deferred.
  auto applying = deps_.apply(std::move(request));
  co_await applying;
  if (*alive) DispatchEnding::scheduleBacklogCandidate(deps_.service);
}

void DeferredApply::cancel() {
  timer_.cancel();
  stash_.drop();
}

}  // namespace app
