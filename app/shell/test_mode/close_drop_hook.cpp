/*
 * Swallows a close while armed drops remain, moving one from pending to counted, and otherwise
 * passes it to the wrapped window.
 */
#include "app/shell/test_mode/close_drop_hook.h"

namespace app {

void CloseDropHook::closeWindow() {
  if (pendingDrops_ > 0) {
    --pendingDrops_;
    ++droppedCloses_;
    return;
  }
  window_.closeWindow();
}

Outcome<std::int64_t> dropNextClose(CloseDropHook* hook) {
  if (hook == nullptr) return makeFailure<ConflictFailure>("close_not_droppable");
  return hook->dropNextClose();
}

}  // namespace app
