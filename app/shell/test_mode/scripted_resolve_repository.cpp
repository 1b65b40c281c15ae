#include "app/shell/test_mode/scripted_resolve_repository.h"

#include <string>

#include "app/core/logging/logging_service.h"
#include "app/store/records/text.h"

namespace app {

QCoro::Task<Outcome<UpdateDecision>> ScriptedResolveRepository::resolve(UpdateResolveInputs inputs) {
  if (!scripted_) {
    QCoro::Task<Outcome<UpdateDecision>> forwarded = real_.resolve(std::move(inputs));
    Outcome<UpdateDecision> decision = co_await forwarded;
    co_return decision;
  }
  const DesktopUpdateResolveDecisionDto& decision = *scripted_;
  logging_.info("Resolve decision scripted by test mode: " + std::string(actionName(decision->action)) +
                    " target=" + (decision->targetVersion ? toUtf8(*decision->targetVersion) : std::string("null")) +
                    " current=" + inputs.currentVersion,
                "UpdateResolveRepository");
  co_return mapResolveDecision(decision, logging_);
}

}  // namespace app
