#include "app/onboarding/ui_interactions.h"

#include "app/core/failures/api_runner.h"
#include "app/core/http/http_client.h"

namespace app {

base::Json uiInteractionJson(const UiInteractionEvent& event) {
  base::Json out = base::json_object_with_room(2);
  out["ui_element_key"] = event.uiElementKey;
  out["interaction_type"] = event.interactionType;
  return out;
}

QCoro::Task<> HttpUiInteractionTracker::track(UiInteractionEvent event) {
  HttpRequest request{.method = "POST",
                      .path = std::string(kUiInteractionPath),
                      .headers = {{"Content-Type", "application/json"}},
                      .body = uiInteractionJson(event).dump(),
                      .networkTimingStart = std::nullopt};
  const HttpResponse reply = co_await http_.send(std::move(request));
  (void)reply;
}

QCoro::Task<Outcome<Unit>> BackendUiInteractionRepository::recordUiInteraction(std::string interactionType,
                                                                               std::string uiElementKey) {
  UiInteractionTracker* tracker = &tracker_;
  UiInteractionEvent event{.uiElementKey = std::move(uiElementKey), .interactionType = std::move(interactionType)};
  const DeferredTask<Unit> call = runner_.run<Unit>(
      [tracker, event]() -> QCoro::Task<Unit> {
        co_await tracker->track(event);
        co_return Unit{};
      },
      "recordUiInteraction");
  Outcome<Unit> outcome = co_await call.run();
  co_return outcome;
}

}  // namespace app
