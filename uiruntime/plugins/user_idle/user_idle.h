#pragma once
// How long the user has not touched the keyboard or pointer, anywhere on
// the desktop (not only in this program's windows).
#include <chrono>
#include <optional>

namespace uiruntime {

class UserIdleSource {
 public:
  virtual ~UserIdleSource() = default;
  // The time since the last input event of the session; none when the
  // desktop does not say (no display, no screensaver extension, Wayland).
  virtual std::optional<std::chrono::milliseconds> idle_time() = 0;
};

}  // namespace uiruntime
