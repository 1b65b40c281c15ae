#pragma once
// The callback passive learning hands to the overlay's action handler, so
// that the overlay's undo-learning action reaches it. It holds passive
// learning weakly: once that is gone the callback does nothing.
#include <functional>
#include <memory>
#include <string_view>

namespace app {

class LoggingService;

inline constexpr std::string_view kNoLearnBatchToUndo = "Undo requested but no learn batch to undo";

class LearnBatchUndo {
 public:
  virtual ~LearnBatchUndo() = default;
  virtual bool hasLearnBatch() const = 0;
  virtual void undoLastLearnBatch() = 0;
};

// The overlay's action handler keeps the hook it is given.
struct OverlayLearnUndoSlot {
  std::function<void()> undoLastLearnBatch;
};

void installUndoLearnHook(OverlayLearnUndoSlot& slot, std::weak_ptr<LearnBatchUndo> learning,
                          LoggingService& logging);

}  // namespace app
