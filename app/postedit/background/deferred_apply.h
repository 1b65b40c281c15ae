#pragma once
// Applying a reply at once when the field is quiet, or keeping it in the
// one-slot stash and retrying on the defer timer (at most one armed): a
// stash still held 8 s after it was first made goes back to the replay
// queue as its exact range instead of being applied. A field change, a
// session hand-off, the service turning off and its disposal drop the
// stash (`cancel`, the scheduler's defer-timer hook).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/engine_link/engine_clock.h"
#include "app/postedit/background/dispatcher.h"
#include "app/postedit/background/stash.h"

namespace app {

struct DeferredApplyDeps {
  PostEditScheduler& service;
  EngineClock& clock;
  DetachedTasks& tasks;
  // Applies one reply now (the guarded apply, through the work queue).
  std::function<QCoro::Task<PostEditApplyResult>(PostEditApplyRequest)> apply;
};

class DeferredApply {
 public:
  explicit DeferredApply(DeferredApplyDeps deps) : deps_(std::move(deps)) {}
  ~DeferredApply();
  DeferredApply(const DeferredApply&) = delete;
  DeferredApply& operator=(const DeferredApply&) = delete;

  // The apply's outcome when applied at once, `deferred` when stashed.
  QCoro::Task<PostEditApplyResult> applyOrStash(PostEditApplyRequest request);
  // The defer timer's body.
  void replayStash();
  // The timer stopped and the stash dropped.
  void cancel();

  bool stashed() const { return stash_.entry().has_value(); }
  int attempts() const { return stash_.entry() ? stash_.entry()->attempts : 0; }

 private:
  StashConditions conditions() const;
  void arm(std::chrono::milliseconds wanted);
  QCoro::Task<> applyStashed(PostEditApplyRequest request);

  DeferredApplyDeps deps_;
  ResponseStash<PostEditApplyRequest> stash_;
  TimerHandle timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
