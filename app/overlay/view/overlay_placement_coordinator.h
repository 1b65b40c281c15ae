#pragma once
// Moves the overlay window whenever the surface (pill or pad), the content
// insets or the placements change: one loop at a time, which waits 60 ms
// before a move to the pad (or a fast return to the pill) and 400 ms before
// a return to the pill, then for the end of the next frame (at most 250 ms);
// a newer switch during the waits starts it over with the newest surface,
// so two quick switches move the window once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/store/records/overlay_records.h"
#include "app/targets/bridge_call.h"

namespace app {

struct PlacementCoordinatorDeps {
  Scheduler& scheduler;
  // "com.lumora/overlay_actions".
  ChannelInvoke actions;
  std::function<OverlayView()> currentView;
  std::function<OverlayContentInsets()> insets;
  // The window's physical size; none when unknown or empty.
  std::function<std::optional<std::pair<double, double>>()> windowSize = [] {
    return std::optional<std::pair<double, double>>();
  };
  // Resumes after the next frame was shown.
  std::function<QCoro::Task<>()> nextFrame;
  std::function<void(const std::string&)> log = [](const std::string&) {};
  // The content is hidden while the window moves between the surfaces.
  std::function<void(bool)> movingBetweenViews = [](bool) {};
};

class OverlayPlacementCoordinator {
 public:
  static constexpr std::chrono::milliseconds kShortSwitch{60};
  static constexpr std::chrono::milliseconds kPillReturn{400};
  static constexpr std::chrono::milliseconds kFrameWaitLimit{250};

  explicit OverlayPlacementCoordinator(PlacementCoordinatorDeps deps);

  // The state changed: a new surface starts a move.
  void onStateChanged();
  void onInsetsChanged();
  void setPlacements(std::optional<OverlayPlacement> pill, std::optional<OverlayPlacement> scratchpad);
  void commit(OverlayView view, const OverlayPlacement& placement);
  // The pad closed: the next return to the pill is a short one.
  void markFastPillReturn() { fastPillReturn_ = true; }

  const std::optional<OverlayPlacement>& applied() const { return applied_; }
  bool running() const { return running_; }

 private:
  void schedule();
  QCoro::Task<> loop();
  QCoro::Task<> waitFrame();

  PlacementCoordinatorDeps deps_;
  DetachedTasks tasks_;
  std::map<OverlayView, OverlayPlacement> placements_;
  OverlayView view_;
  std::optional<OverlayPlacement> applied_;
  std::optional<OverlayContentInsets> appliedInsets_;
  bool running_ = false;
  bool dirty_ = false;
  bool viewChanged_ = false;
  bool insetsChanged_ = false;
  bool fastPillReturn_ = false;
  bool moving_ = false;
  std::uint64_t generation_ = 0;
};

}  // namespace app
