#include "app/onboarding/tour_anchors.h"

#include <algorithm>

namespace app {

AnchorKey& WalkthroughAnchorRegistry::keyFor(TextView anchorId) {
  auto found = keys_.find(anchorId);
  if (found == keys_.end()) {
    found = keys_.emplace(Text(anchorId), std::make_unique<AnchorKey>("walkthrough_" + toUtf8(anchorId))).first;
  }
  return *found->second;
}

void WalkthroughAnchorRegistry::bumpRevision() {
  ++revision_;
  listeners_.notify();
}

bool routeCovered(const std::optional<AnchorRoute>& route) {
  if (!route) return false;
  return !route->current && (!route->active || !route->animationDismissed);
}

TourRect visibleAnchorRect(const TourRect& element, const std::optional<TourRect>& scrollArea) {
  if (!scrollArea) return element;
  const TourRect cut{.left = std::max(element.left, scrollArea->left),
                     .top = std::max(element.top, scrollArea->top),
                     .right = std::min(element.right, scrollArea->right),
                     .bottom = std::min(element.bottom, scrollArea->bottom)};
  return cut.width() > 0 && cut.height() > 0 ? cut : element;
}

TourAnchorState::TourAnchorState(TourAnchorDeps deps) : deps_(std::move(deps)) {}

TourAnchorState::~TourAnchorState() {
  *mounted_ = false;
  release();
}

void TourAnchorState::release() {
  AnchorKey& key = deps_.registry.keyFor(deps_.anchorId);
  if (key.holder_ != this) return;
  key.measure_ = nullptr;
  key.holder_ = nullptr;
}

bool TourAnchorState::build(bool tourActive, const std::optional<AnchorRoute>& route) {
  if (!tourActive || routeCovered(route)) {
    attached_ = false;
    release();
    return false;
  }
  if (!attached_) {
    release();
    if (!pending_) {
      pending_ = true;
      WalkthroughAnchorRegistry* registry = &deps_.registry;
      std::weak_ptr<bool> mounted = mounted_;
      deps_.afterFrame([this, registry, mounted] {
        const std::shared_ptr<bool> alive = mounted.lock();
        if (alive && *alive) {
          pending_ = false;
          attached_ = true;
          deps_.requestRebuild();
        }
        registry->bumpRevision();
      });
    }
    return false;
  }
  AnchorKey& key = deps_.registry.keyFor(deps_.anchorId);
  key.measure_ = deps_.measureChild;
  key.holder_ = this;
  return true;
}

}  // namespace app
