#include "app/overlay/view/overlay_placement_coordinator.h"

#include <cmath>
#include <utility>

#include "app/core/time/bounded_wait.h"
#include "app/overlay/overlay_placement.h"
#include "app/store/enums/enum_table.h"
#include "base/failure.h"

namespace app {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

namespace {

bool samePlace(const OverlayPlacement& a, const OverlayPlacement& b) {
  return a->anchor == b->anchor && a->dx == b->dx && a->dy == b->dy && a->monitorId == b->monitorId;
}

}  // namespace

OverlayPlacementCoordinator::OverlayPlacementCoordinator(PlacementCoordinatorDeps deps)
    : deps_(std::move(deps)), view_(deps_.currentView()) {}

void OverlayPlacementCoordinator::onStateChanged() {
  const OverlayView now = deps_.currentView();
  if (now == view_) return;
  deps_.log("[OverlayPlacement] View " + std::string(overlayViewName(view_)) + " -> " +
            std::string(overlayViewName(now)));
  view_ = now;
  viewChanged_ = true;
  ++generation_;
  if (now != OverlayView::pill) fastPillReturn_ = false;
  schedule();
}

void OverlayPlacementCoordinator::onInsetsChanged() {
  insetsChanged_ = true;
  schedule();
}

void OverlayPlacementCoordinator::setPlacements(std::optional<OverlayPlacement> pill,
                                                std::optional<OverlayPlacement> scratchpad) {
  placements_.clear();
  if (pill) placements_.emplace(OverlayView::pill, *pill);
  if (scratchpad) placements_.emplace(OverlayView::scratchpad, *scratchpad);
  if (!applied_ && pill) {
    applied_ = pill;
    if (view_ == OverlayView::pill) appliedInsets_ = deps_.insets();
  }
  schedule();
}

void OverlayPlacementCoordinator::commit(OverlayView view, const OverlayPlacement& placement) {
  placements_.insert_or_assign(view, placement);
  if (view != view_) return;
  applied_ = placement;
  appliedInsets_ = deps_.insets();
}

void OverlayPlacementCoordinator::schedule() {
  dirty_ = true;
  if (running_) return;
  running_ = true;
  tasks_.spawn([this]() { return loop(); });
}

QCoro::Task<> OverlayPlacementCoordinator::waitFrame() {
  std::function<QCoro::Task<>()> frame = deps_.nextFrame;
  if (!frame) co_return;
  [[maybe_unused]] const BoundedResult waited = co_await awaitWithin(std::move(frame), deps_.scheduler, kFrameWaitLimit);
}

QCoro::Task<> OverlayPlacementCoordinator::loop() {
  while (dirty_) {
    dirty_ = false;
    const auto found = placements_.find(view_);
    if (found == placements_.end()) continue;
    OverlayPlacementFields target = found->second.fields();
    if (const auto size = deps_.windowSize(); size && size->first > 0 && size->second > 0) {
      target.width = size->first;
      target.height = size->second;
    }
    const bool viewChanged = std::exchange(viewChanged_, false);
    bool insetsChanged = std::exchange(insetsChanged_, false);
    if (viewChanged) {
      moving_ = true;
      deps_.movingBetweenViews(true);
      const std::uint64_t generation = generation_;
      const bool fast = std::exchange(fastPillReturn_, false);
      const std::chrono::milliseconds wait = view_ != OverlayView::pill || fast ? kShortSwitch : kPillReturn;
      co_await sleepFor(deps_.scheduler, wait);
      if (generation == generation_) co_await waitFrame();
      if (generation != generation_) continue;
      insetsChanged = false;
      insetsChanged_ = false;
    }
    const OverlayPlacement placement(target);
    if (!viewChanged && applied_ && samePlace(placement, *applied_) && !insetsChanged) continue;
    const OverlayContentInsets insets = deps_.insets();
    if (viewChanged && applied_ && samePlace(placement, *applied_) && appliedInsets_ == insets) continue;
    const std::string viewName(overlayViewName(view_));
    deps_.log("[OverlayPlacement] Moving " + viewName + " to " + std::string(memberName(placement->anchor)) + " +(" +
              std::to_string(std::lround(placement->dx)) + ", " + std::to_string(std::lround(placement->dy)) + ")");
    ChannelMap arguments = placementToMap(placement);
    arguments.set("insets", insetsToMap(insets));
    arguments.set("view", viewName);
    std::string method = "setOverlayPosition";
    ChannelValue sent(std::move(arguments));
    std::optional<uiruntime::MethodResult> answer;
    std::string failure;
    try {
      answer = co_await deps_.actions(std::move(method), std::move(sent));
      if (!answer) failure = "no answer";
      else if (!answer->isSuccess()) failure = answer->errorCode() + ": " + answer->errorMessage();
    } catch (...) {
      failure = base::failure_message(std::current_exception());
    }
    if (failure.empty()) {
      applied_ = parseOverlayPlacement(answer->value()).value_or(placement);
      appliedInsets_ = insets;
    } else {
      deps_.log("[OverlayPlacement] Move to " + viewName + " failed: Could not move the overlay window: " + failure);
    }
    if (moving_) co_await waitFrame();
  }
  moving_ = false;
  deps_.movingBetweenViews(false);
  running_ = false;
}

}  // namespace app
