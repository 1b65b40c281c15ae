#pragma once
// What the update client reads of the main window and asks of the quit,
// each read when it is needed. An empty one reads as "no idle time", "not
// shown", "not focused", "quit refused", "no shutdown".
#include <functional>

#include "app/core/failures/failures.h"
#include "app/store/records/time_point.h"

namespace app {

struct UpdateWindowHooks {
  std::function<Duration()> inputIdle;
  std::function<bool()> windowVisible;
  std::function<bool()> windowFocused;
  std::function<Outcome<Unit>()> requestQuit;
  std::function<void(bool shutdownStarted)> abandonQuit;
  std::function<bool()> shutdownStarted;
};

}  // namespace app
