#pragma once
// The EHR try-it flow's activity and the screen's hook on the main window's
// focus: while the flow is on screen (its start dialog or one of its tour
// cards) the user goes to the EHR and comes back, and each return of the
// main window's focus is noted as the flow's latest activity. The activity
// belongs to the signed-in account's tours and goes with them.
#include <cstdint>
#include <functional>
#include <optional>

namespace app {

class WallClock;

class EhrTryItActivity {
 public:
  // Milliseconds since the epoch; a value that is not positive is not
  // stored.
  void setActivityTime(std::int64_t epochMs);
  std::optional<std::int64_t> activityTime() const { return activityTime_; }

 private:
  std::optional<std::int64_t> activityTime_;
};

// Listens to the main window's focus for as long as it lives.
class EhrTryItScreen {
 public:
  // Listens with the listener given and answers the listener's cancel.
  using ListenFocus = std::function<std::function<void()>(std::function<void()>)>;

  EhrTryItScreen(EhrTryItActivity& activity, const WallClock& clock, const ListenFocus& listenFocus);
  ~EhrTryItScreen();
  EhrTryItScreen(const EhrTryItScreen&) = delete;
  EhrTryItScreen& operator=(const EhrTryItScreen&) = delete;

  // The window has the focus again: now, in whole milliseconds since the
  // epoch, is the latest activity.
  void onWindowFocus();

 private:
  EhrTryItActivity& activity_;
  const WallClock& clock_;
  std::function<void()> stopListening_;
};

}  // namespace app
