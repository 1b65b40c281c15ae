#pragma once
// UI interactions: one record per thing the user did with a piece of the
// app (a tour completed or skipped, a tip seen), posted to the backend,
// which hands them back in the user-info reply on any machine.
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "base/json.h"

namespace app {

class ApiRunner;
class HttpClient;

inline constexpr std::string_view kUiInteractionPath = "/v1/tarvik/tracking/ui_interaction_tracking";

struct UiInteractionEvent {
  std::string uiElementKey;
  std::string interactionType;
  bool operator==(const UiInteractionEvent&) const = default;
};

// {"ui_element_key", "interaction_type"}, in that order.
base::Json uiInteractionJson(const UiInteractionEvent& event);

// Posts one record and waits for the reply; a failure is thrown.
class UiInteractionTracker {
 public:
  virtual ~UiInteractionTracker() = default;
  virtual QCoro::Task<> track(UiInteractionEvent event) = 0;
};

class HttpUiInteractionTracker final : public UiInteractionTracker {
 public:
  explicit HttpUiInteractionTracker(HttpClient& http) : http_(http) {}
  QCoro::Task<> track(UiInteractionEvent event) override;

 private:
  HttpClient& http_;
};

class UiInteractionRepository {
 public:
  virtual ~UiInteractionRepository() = default;
  virtual QCoro::Task<Outcome<Unit>> recordUiInteraction(std::string interactionType, std::string uiElementKey) = 0;
};

class NullUiInteractionRepository final : public UiInteractionRepository {
 public:
  QCoro::Task<Outcome<Unit>> recordUiInteraction(std::string, std::string) override { co_return Unit{}; }
};

// The tracker's post as the named API operation "recordUiInteraction":
// logged, and any error mapped to a failure.
class BackendUiInteractionRepository final : public UiInteractionRepository {
 public:
  BackendUiInteractionRepository(UiInteractionTracker& tracker, ApiRunner& runner)
      : tracker_(tracker), runner_(runner) {}
  QCoro::Task<Outcome<Unit>> recordUiInteraction(std::string interactionType, std::string uiElementKey) override;

 private:
  UiInteractionTracker& tracker_;
  ApiRunner& runner_;
};

}  // namespace app
