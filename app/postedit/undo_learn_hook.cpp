#include "app/postedit/undo_learn_hook.h"

#include <utility>

#include "app/core/logging/logging_service.h"

namespace app {

void installUndoLearnHook(OverlayLearnUndoSlot& slot, std::weak_ptr<LearnBatchUndo> learning,
                          LoggingService& logging) {
  slot.undoLastLearnBatch = [learning = std::move(learning), &logging] {
    const auto live = learning.lock();
    if (!live) return;
    if (!live->hasLearnBatch()) {
      logging.debug(kNoLearnBatchToUndo, "PassiveLearning");
      return;
    }
    live->undoLastLearnBatch();
  };
}

}  // namespace app
