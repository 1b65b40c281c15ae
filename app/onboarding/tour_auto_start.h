#pragma once
// The tours the app opens on its own: the welcome tour for a new user,
// then the EHR tour once the welcome tour has ended (not when it was
// aborted). A tour opened this way waits for the onboarding health check
// unless the last check was good, and a failing check is not reported.
#include <functional>
#include <memory>
#include <optional>

#include "app/store/records/text.h"

namespace app {

class TourController;
class TourProgressStore;

struct TourAutoStartDeps {
  TourController& controller;
  TourProgressStore& progress;
  std::function<bool()> onboardingEnabled = [] { return false; };
  std::function<bool()> siteEhrSupportsTours = [] { return false; };
};

class TourAutoStart {
 public:
  explicit TourAutoStart(TourAutoStartDeps deps);

  // The tour layer started, or guided onboarding turned on.
  void startPendingTour();
  // After every change of the controller's state; the next tour is
  // looked for once the change is over.
  void controllerChanged();

 private:
  TourAutoStartDeps deps_;
  std::optional<Text> lastActive_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~TourAutoStart() { *alive_ = false; }
  TourAutoStart(const TourAutoStart&) = delete;
  TourAutoStart& operator=(const TourAutoStart&) = delete;
};

}  // namespace app
