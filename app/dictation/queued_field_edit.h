#pragma once
// A verified field edit as a job of the dictation work queue, so that it
// never interleaves with commit injection, Tab navigation or background
// edits. The job waits for the applier at most 10 s: a native call that
// hangs would otherwise hold every later job of the queue. Past the bound
// the edit counts as failed (no failure message, so the caller's own text
// applies) and a result that comes later is dropped.
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dictation/dareduziv_work_queue.h"
#include "app/dictation/text_field_seams.h"
#include "app/store/db/app_logger.h"

namespace app {

class Scheduler;

// The longest wait for one native field call, as the engine's emit
// watchdog.
inline constexpr std::chrono::milliseconds kFieldCallBound{10000};

struct QueuedFieldEdits {
  DareduzivWorkQueue& queue;
  RangeEditApplication& applier;
  Scheduler& scheduler;

  // Runs after a successful apply, inside the same job and within its own
  // bound (the caret placed after a Flow fill).
  using AfterApply = std::function<QCoro::Task<>(const RangeApplyResult&)>;

  QCoro::Task<RangeApplyResult> apply(std::vector<RangeEdit> edits, FocusedTextInfo info, Text label,
                                      std::optional<RecentEditSource> source, const TaggedLogger& log,
                                      AfterApply afterApply = {});
};

}  // namespace app
