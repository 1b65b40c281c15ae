#pragma once
// What the two edit modes that finish a session (the Flow command and the
// contextual edit) use of the controller around them: the overlay, the
// clock, the log, whether the controller is still there and which session
// is current, and the dictation state's error.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/dictation/dictation_seams.h"
#include "app/store/db/app_logger.h"

namespace app {

class Scheduler;

// The controller around a Flow command or a contextual edit run.
struct EditRunHost {
  DictationOverlay& overlay;
  Scheduler& scheduler;
  AppLogger& logger;
  // Debug lines; may be empty.
  std::function<void(std::string_view)> debug;
  // The controller is not disposed.
  std::function<bool()> alive;
  // The controller's session generation now.
  std::function<std::int64_t()> generation;
  // Sets the dictation state's error.
  std::function<void(std::string)> setError;
};

// How long the overlay shows an outcome before it goes inactive.
inline constexpr std::chrono::milliseconds kEditOutcomeShown{1500};
inline constexpr std::chrono::milliseconds kEditErrorShown{2500};

}  // namespace app
