#pragma once
// The tours the app opens on its own: the welcome tour for a new user,
// then the EHR tour once the welcome tour has ended (not when it was
// aborted). A tour opened this way waits for the onboarding health check
// unless the last check was good, and a failing check is not reported.
// Before that check it waits for the speech engine's link to be up (at a
// sign-in the engine child is still starting, and a check run then would
// fail its engine probe), though never longer than the bound: past it the
// check runs all the same.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/store/records/text.h"

namespace app {

class Scheduler;
class TourController;
class TourProgressStore;

struct TourAutoStartDeps {
  TourController& controller;
  TourProgressStore& progress;
  std::function<bool()> onboardingEnabled = [] { return false; };
  std::function<bool()> siteEhrSupportsTours = [] { return false; };
  // Whether a macro tour is due, asked for its side effect only: the first
  // ask records the user's first-seen day.
  std::function<void()> readMacroTourDue = [] {};
  // The engine's link is connected; without a scheduler nothing waits.
  std::function<bool()> engineReady = [] { return true; };
  Scheduler* scheduler = nullptr;
};

class TourAutoStart {
 public:
  static constexpr std::chrono::milliseconds kEngineWaitBound{20000};

  explicit TourAutoStart(TourAutoStartDeps deps);

  // The tour layer started, or guided onboarding turned on.
  void startPendingTour();
  // After every change of the controller's state; the next tour is
  // looked for once the change is over.
  void controllerChanged();
  // After every change of the engine link's state.
  void engineReadinessChanged();
  bool waitingForEngine() const { return waitingForEngine_; }

 private:
  void startPendingTour(bool waitForEngine);

  TourAutoStartDeps deps_;
  std::optional<Text> lastActive_;
  bool waitingForEngine_ = false;
  // Tells the bound of the current wait from an earlier one's.
  std::uint64_t waitGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  ~TourAutoStart() { *alive_ = false; }
  TourAutoStart(const TourAutoStart&) = delete;
  TourAutoStart& operator=(const TourAutoStart&) = delete;
};

}  // namespace app
