#pragma once
// The overlay's error or warning line: a message shows at least its
// duration (error 3 s, warning 4 s), an empty message clears it only once
// that time is up, and a repeat of the last message within 10 s of its
// showing is ignored, also after an empty one, so that a message sent over
// and over does not flash.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/time/restartable_timer.h"
#include "app/core/time/scheduler.h"

namespace app {

class OverlayMessageLine {
 public:
  static constexpr std::chrono::milliseconds kErrorShown{3000};
  static constexpr std::chrono::milliseconds kWarningShown{4000};
  static constexpr std::chrono::milliseconds kRepeatIgnored{10000};

  OverlayMessageLine(Scheduler& scheduler, std::function<std::chrono::milliseconds()> now,
                     std::chrono::milliseconds shownAtLeast, std::function<void()> changed = {});
  ~OverlayMessageLine();
  OverlayMessageLine(const OverlayMessageLine&) = delete;
  OverlayMessageLine& operator=(const OverlayMessageLine&) = delete;

  // None or empty: clear, once the line has had its time.
  void set(const std::optional<std::string>& message);
  const std::optional<std::string>& visible() const { return visible_; }

 private:
  void restartTimer(std::chrono::milliseconds delay);
  void clear();

  std::function<std::chrono::milliseconds()> now_;
  std::chrono::milliseconds shownAtLeast_;
  std::function<void()> changed_;
  std::optional<std::string> visible_;
  std::optional<std::string> last_;
  std::optional<std::chrono::milliseconds> lastAt_;
  RestartableTimer timer_;
};

}  // namespace app
