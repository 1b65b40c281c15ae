#pragma once
// When a staged version may take over: the relaunch decision, the wake
// detector that holds it back just after the machine woke, and the
// launcher's arguments.
#include <optional>
#include <string>
#include <vector>

#include "app/store/enums/update_enums.h"
#include "app/store/records/time_point.h"

namespace app {

struct RelaunchInputs {
  // The staged version is newer than the running one.
  bool stagedIsNewer = false;
  bool dictating = false;
  // The last decision asks for the update (required, or managed below the
  // minimum).
  bool required = false;
  // Time since the user's last keyboard or pointer input (0 where the
  // platform cannot tell).
  Duration inputIdle;
  // Time since the last dictation ended; none while one runs.
  std::optional<Duration> sinceDictation;
  // Time since the machine woke; none when no wake was seen.
  std::optional<Duration> sinceWake;
};

inline constexpr Duration kRelaunchIdleAfter = Duration::seconds(20 * 60);
inline constexpr Duration kRelaunchQuietAfter = Duration::seconds(10 * 60);
inline constexpr Duration kRelaunchAfterWake = Duration::seconds(60);

// required, then idle, then noDareduziv; none when now is not the time.
std::optional<RelaunchTrigger> decideRelaunchTrigger(const RelaunchInputs& inputs);

// A gap of 120 s (twice the 60 s poll) between two polls is a wake.
class WakeDetector {
 public:
  static constexpr Duration kThreshold = Duration::seconds(120);
  void tick(TimePoint now);
  const std::optional<TimePoint>& lastWake() const { return last_wake_; }

 private:
  std::optional<TimePoint> last_poll_;
  std::optional<TimePoint> last_wake_;
};

RelaunchWindowState relaunchWindowState(bool visible, bool focused);
// "--relaunch-after", the process id, then "--background" (hidden) or
// "--show-inactive" (unfocused).
std::vector<std::string> relaunchArguments(int processId, RelaunchWindowState state);

}  // namespace app
