#pragma once
// The scratchpad text area's height: it grows with the text at once and
// shrinks only after the text stayed shorter for 500 ms; while the user
// resizes the window it follows the window from where the resize began,
// and grows with text added since. Measurements are the view's (one line
// L, the laid-out text T, the ceiling from the available height).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/time/scheduler.h"

namespace app {

class PadTextHeight {
 public:
  static constexpr std::chrono::milliseconds kShrinkDelay{500};

  PadTextHeight(Scheduler& scheduler, std::function<void()> redraw);
  ~PadTextHeight();
  PadTextHeight(const PadTextHeight&) = delete;
  PadTextHeight& operator=(const PadTextHeight&) = delete;

  // The ceiling for an available height: 120 plus what exceeds 368.
  static double ceilingFor(double availableHeight);
  // At every layout while the pad is open; the height to draw.
  double layout(double lineHeight, double textHeight, double ceiling);
  void resizeStarted();
  void padClosed();

 private:
  struct Baseline {
    double height;
    double maximum;
    double text;
  };
  void cancelShrink();

  Scheduler& scheduler_;
  std::function<void()> redraw_;
  std::optional<double> shown_;
  std::optional<double> pending_;
  std::shared_ptr<bool> timer_;
  double maximum_ = 0.0;
  double text_ = 0.0;
  std::optional<Baseline> baseline_;
};

}  // namespace app
