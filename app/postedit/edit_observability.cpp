#include "app/postedit/edit_observability.h"

#include <utility>

#include "app/core/time/bounded_wait.h"

namespace app {

EditObservability* EditObservabilityProvider::read() {
  const std::optional<FeatureFlag> flags = flags_ ? flags_() : std::nullopt;
  if (!flags || !(*flags)->editObservabilityEnabled) {
    // Off before it goes: its disposal sends nothing.
    if (controller_) controller_->setEnabled(false);
    controller_.reset();
    return nullptr;
  }
  if (!controller_ && factory_ && !quit_) controller_ = factory_();
  return controller_.get();
}

}  // namespace app

namespace app {

void EditObservabilityProvider::endAccount() {
  if (controller_) controller_->onResetToken();
  controller_.reset();
}

}  // namespace app

namespace app {

QCoro::Task<> EditObservabilityProvider::endForQuit(Scheduler& scheduler, std::chrono::milliseconds bound) {
  quit_ = true;
  std::shared_ptr<EditObservability> controller = std::exchange(controller_, nullptr);
  if (!controller) co_return;
  // Named before the co_await: g++ 12 destroys a capturing lambda written
  // into the awaited call twice.
  std::function<QCoro::Task<>()> disposing = [controller]() -> QCoro::Task<> { co_await controller->dispose(); };
  co_await awaitWithin(std::move(disposing), scheduler, bound);
}

}  // namespace app
