#pragma once
// The shared field with its three fakes, a work queue, a fake clock and a
// capturing logger: what the services that edit the focused field run on
// in tests.
#include "app/dictation/dareduziv_work_queue.h"
#include "app/dictation/queued_field_edit.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/store/db/fakes/capturing_logger.h"

namespace app::test {

struct FieldEditRig {
  FakeField field;
  FakeTextAutomation automation{field};
  FakeRangeEditApplier applier{field};
  FakeScheduler scheduler;
  DareduzivWorkQueue queue;
  CapturingLogger logger;

  QueuedFieldEdits edits() { return {queue, applier, scheduler}; }
};

}  // namespace app::test
