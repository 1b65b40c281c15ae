#pragma once
// How a coachmark finds the element it points at. An element of a screen
// is wrapped in a tour anchor with an anchor id; while a tour runs, the
// anchor enters the app's registry under the key of that id, and the tour
// overlay measures the element through the key. An anchor enters one frame
// after a tour starts or after its page comes back to the top, and every
// entry raises the registry's revision, which the overlay listens to.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/controls/tour_card_placement.h"
#include "app/store/records/text.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

// One id's key: the element wrapped in it now, if any.
class AnchorKey {
 public:
  explicit AnchorKey(std::string label) : label_(std::move(label)) {}
  // "walkthrough_" and the anchor id.
  const std::string& label() const { return label_; }
  // The element's rectangle in the window's logical pixels; none while no
  // anchor holds the key.
  std::optional<TourRect> measure() const { return measure_ ? measure_() : std::nullopt; }
  bool held() const { return static_cast<bool>(measure_); }

 private:
  friend class TourAnchorState;
  std::string label_;
  std::function<std::optional<TourRect>()> measure_;
  const void* holder_ = nullptr;
};

class WalkthroughAnchorRegistry {
 public:
  // The key of the id, made on first request and kept for the registry's
  // life (the same object every time).
  AnchorKey& keyFor(TextView anchorId);

  std::int64_t revision() const { return revision_; }
  void bumpRevision();
  uiruntime::ListenerId listen(std::function<void()> onChange) { return listeners_.add(std::move(onChange)); }
  void unlisten(uiruntime::ListenerId id) { listeners_.remove(id); }

 private:
  std::map<Text, std::unique_ptr<AnchorKey>, std::less<>> keys_;
  std::int64_t revision_ = 0;
  uiruntime::Listeners<> listeners_;
};

// Where the anchor's page stands among the window's routes.
struct AnchorRoute {
  bool current = true;
  bool active = true;
  // The animation of a page pushed over it is at rest at its start: no
  // page over it, or the one that was has finished closing.
  bool animationDismissed = true;
};

// A page under another one, or on its way out, hides its anchors. An
// anchor outside any route is never covered.
bool routeCovered(const std::optional<AnchorRoute>& route);

// An anchor inside a scroll area is measured as the part of it the area
// shows; when none of it shows, or outside any scroll area, as a whole.
TourRect visibleAnchorRect(const TourRect& element, const std::optional<TourRect>& scrollArea);

struct TourAnchorDeps {
  WalkthroughAnchorRegistry& registry;
  Text anchorId;
  // Runs the callback once after the next frame.
  std::function<void(std::function<void()>)> afterFrame;
  // The view builds again (the attached flag changed).
  std::function<void()> requestRebuild = [] {};
  // The wrapped element's rectangle now.
  std::function<std::optional<TourRect>()> measureChild = [] { return std::optional<TourRect>(); };
};

// The state of one anchor view. The view builds it on every change of the
// tour's activity or of its route; the element inside keeps its own state
// whether or not the key wraps it.
class TourAnchorState {
 public:
  explicit TourAnchorState(TourAnchorDeps deps);
  ~TourAnchorState();
  TourAnchorState(const TourAnchorState&) = delete;
  TourAnchorState& operator=(const TourAnchorState&) = delete;

  // One build: true when the element is given inside the registry's key.
  bool build(bool tourActive, const std::optional<AnchorRoute>& route);
  bool attached() const { return attached_; }

 private:
  void release();

  TourAnchorDeps deps_;
  bool attached_ = false;
  bool pending_ = false;
  // Gone when the view is unmounted; a late frame callback then only
  // raises the revision.
  std::shared_ptr<bool> mounted_ = std::make_shared<bool>(true);
};

}  // namespace app
