#pragma once
// The home page's one-time start-up after its first frame (global hotkeys,
// the engine link, a half-installed update, the relaunch check, the home
// update check), the update check repeated when the window regains focus,
// and the watcher that reacts to a dictation start refused for a pending
// update.
#include <optional>
#include <string>

#include "app/shell/home/dareduziv_state.h"
#include "app/store/records/update_flow_records.h"

namespace app {

// The services the start-up starts, each without waiting for the previous.
class HomeStartServices {
 public:
  virtual ~HomeStartServices() = default;
  virtual void initializeHotkeys() = 0;
  virtual void connectEngine() = 0;
  // Restores an update left by the updater unless the flow is busy.
  virtual void reportIncompleteInstall() = 0;
  virtual void startRelaunchScheduler() = 0;
  // `minimumIntervalMinutes` 0: the start-up's check; 15: the focus check,
  // skipped when the last check is younger.
  virtual void checkForUpdatesFromHome(std::string trigger, int minimumIntervalMinutes) = 0;
};

bool isUpdateFlowBusy(const UpdateFlowState& state);

class HomeStartUp {
 public:
  explicit HomeStartUp(HomeStartServices& services) : services_(services) {}

  // After the first frame; runs once per home page state.
  void runAfterFirstFrame();
  void onWindowFocus();
  bool startedUp() const { return startedUp_; }

 private:
  HomeStartServices& services_;
  bool ran_ = false;
  bool startedUp_ = false;
};

// Handles the start-blocked event present now: a required update brings
// its banner back (the dismissals are replaced without the required
// version); any event is then consumed. True when the dismissals changed.
bool handleStartBlocked(DareduzivController& controller, HomeBannerDismissals& dismissals);

}  // namespace app
