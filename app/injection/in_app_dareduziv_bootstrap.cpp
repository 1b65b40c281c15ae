/*
 * Registers both listeners before pushing the gate's current state, so the host learns the
 * starting state without waiting for a change.
 */
#include "app/injection/in_app_dareduziv_bootstrap.h"

#include "app/injection/in_app_target_sync.h"
#include "app/shell/focus/focus_handlers.h"

namespace app {

QCoro::Task<> InAppDareduzivBootstrap::install() {
  if (installed_ || installing_) co_return;
  installing_ = true;
  // The callbacks keep these raw pointers, so both objects must outlive them.
  InAppTargetSync* sync = &sync_;
  InAppDareduziv* gate = &gate_;
  gate_.setOnChange([sync](bool active) { sync->setActive(active); });
  gate_.install();
  if (focus_changes_) {
    focus_changes_([gate, sync] {
      gate->syncTargetActive();
      sync->setActive(gate->isTargetActive());
    });
  }
  installed_ = true;
  sync_.setActive(gate_.isTargetActive());
  co_return;
}

}  // namespace app
