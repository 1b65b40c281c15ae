#include "app/postedit/edit_observability.h"

namespace app {

EditObservability* EditObservabilityProvider::read() {
  const std::optional<FeatureFlag> flags = flags_ ? flags_() : std::nullopt;
  if (!flags || !(*flags)->editObservabilityEnabled) {
    // Off before it goes: its disposal sends nothing.
    if (controller_) controller_->setEnabled(false);
    controller_.reset();
    return nullptr;
  }
  if (!controller_ && factory_) controller_ = factory_();
  return controller_.get();
}

}  // namespace app

namespace app {

void EditObservabilityProvider::endAccount() {
  if (controller_) controller_->onResetToken();
  controller_.reset();
}

}  // namespace app
