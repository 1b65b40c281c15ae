#include "app/postedit/edit_observability.h"

namespace app {

EditObservabilityController* EditObservabilityProvider::read() {
  const std::optional<FeatureFlag> flags = flags_ ? flags_() : std::nullopt;
  if (!flags || !(*flags)->editObservabilityEnabled) {
    controller_.reset();
    return nullptr;
  }
  if (!controller_) controller_ = std::make_unique<EditObservabilityController>();
  return controller_.get();
}

}  // namespace app
