/*
 * Nests two coroutines for one edit: the outer job keeps its place in the queue, while the inner
 * one calls the applier and leaves the answer in a shared slot. The job turns that slot into the
 * result and runs the follow-up before it ends.
 */
#include "app/dictation/queued_field_edit.h"

#include <memory>
#include <string>
#include <utility>

#include "app/core/time/bounded_wait.h"

namespace app {

QCoro::Task<RangeApplyResult> QueuedFieldEdits::apply(std::vector<RangeEdit> edits, FocusedTextInfo info, Text label,
                                                      std::optional<RecentEditSource> source, const TaggedLogger& log,
                                                      AfterApply afterApply) {
  // The references reach into the frame of apply(), which stays suspended at the enqueue below
  // while the job runs.
  std::function<QCoro::Task<RangeApplyResult>()> job = [this, &log, &edits, &info, &label, &source,
                                                        &afterApply]() -> QCoro::Task<RangeApplyResult> {
    // The slot outlives the job when the applier answers past the bound.
    auto slot = std::make_shared<std::optional<RangeApplyResult>>();
    // The inner work gets copies and a direct reference to the applier, since past the bound it
    // may still run when this frame is gone.
    RangeEditApplication& fieldApplier = applier;
    // Named: g++ 12 destroys a temporary closure inside a co_await twice.
    std::function<QCoro::Task<>()> work = [slot, &fieldApplier, edits, info, label, source]() -> QCoro::Task<> {
      *slot = co_await fieldApplier.applyEdits(edits, info, label, RangeApplyOptions{.source = source});
    };
    const BoundedResult applied = co_await awaitWithin(std::move(work), scheduler, kFieldCallBound);
    if (applied.error) std::rethrow_exception(applied.error);
    if (applied.timedOut || !*slot) {
      log.warning("Field edit \"" + toUtf8(label) + "\" did not finish within " +
                  std::to_string(kFieldCallBound.count() / 1000) + " s — counted as failed");
      co_return RangeApplyResult{};
    }
    RangeApplyResult result = std::move(**slot);
    // A late follow-up costs a warning and the edit still counts; an exception from it leaves the
    // job in place of the result.
    if (result.success && afterApply) {
      std::function<QCoro::Task<>()> follow = [afterApply, result]() -> QCoro::Task<> { co_await afterApply(result); };
      const BoundedResult after = co_await awaitWithin(std::move(follow), scheduler, kFieldCallBound);
      if (after.timedOut) log.warning("Field edit \"" + toUtf8(label) + "\": follow-up did not finish in time");
      if (after.error) std::rethrow_exception(after.error);
    }
    co_return result;
  };
  co_return co_await queue.enqueue<RangeApplyResult>(std::move(job));
}

}  // namespace app
