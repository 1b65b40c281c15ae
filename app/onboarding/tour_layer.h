#pragma once
// What the tour layer of the main window shows for the current step: the
// dimming and its hole, the spotlight, which taps reach the app, the
// practice area and the card, with the card's buttons. The layer's QML
// draws this; the anchor tracking measures the step's anchor after each
// frame and asks for a rebuild only when the rectangle changed.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/onboarding/tour_anchors.h"
#include "app/store/records/tour_records.h"

namespace app {

enum class TourLayerCard { none, ehrStart, modal, coachmark };
enum class TourPracticeKind { none, scratchpad, macro, flow };

struct TourLayerInputs {
  // None: no tour runs.
  const WalkthroughTour* tour = nullptr;
  std::int64_t stepIndex = 0;
  std::int64_t furthestStepIndex = 0;
  // The tracked anchor's last rectangle and the step it was measured for.
  std::optional<TourRect> anchorRectangle{};
  std::optional<Text> anchorRectangleStepId{};
  std::optional<Text> scrolledStepId{};
  bool practiceRevealed = false;
  bool microphonePresent = false;
  bool macroPracticeComplete = false;
  bool flowPracticeFinished = false;
  // The current route's path, for a macro open in the editor.
  Text routePath{};
};

struct TourLayer {
  // Nothing drawn, every tap through: no step, or a tour-card step.
  bool empty = true;
  std::optional<WalkthroughStep> step{};
  // The anchor measured after each frame.
  std::optional<Text> trackedAnchorId{};
  bool dim = false;
  bool blurBehind = false;
  std::optional<TourRect> hole{};
  // Taps inside the hole reach the app.
  bool barrierPassesHole = false;
  bool tapTarget = false;
  bool microphoneWatcher = false;
  bool needsAnchor = false;
  TourPracticeKind practice = TourPracticeKind::none;
  bool practiceVisible = true;
  TourLayerCard card = TourLayerCard::none;
  bool offerStep = false;
  // The coachmark's place among the tour's coachmarks.
  int dotCount = 0;
  int currentDot = 0;
  bool isLastCoachmark = false;
  std::int64_t partNumber = 1;
  std::int64_t partCount = 0;
  bool canGoBack = false;
  bool finishEnabled = true;
  bool mayAdvance = false;
};

TourLayer tourLayerFor(const TourLayerInputs& inputs);

// Where a modal or EHR start card's top-left corner goes in a host of
// `hostWidth` × `hostHeight`: an offer card beside the macro list it
// tracks (its left edge on the list's, its bottom on the list's bottom,
// kept at least 8 above the host's), or 16 from the left and 72 from the
// bottom until the list is measured; every other card centred.
struct TourCardOrigin {
  double x = 0;
  double y = 0;
  bool operator==(const TourCardOrigin&) const = default;
};
TourCardOrigin placeModalCard(const TourLayer& layer, const std::optional<TourRect>& anchorRectangle,
                              const std::optional<Text>& anchorRectangleStepId, double hostWidth, double hostHeight,
                              double cardWidth, double cardHeight);

// The spotlight outline lies this far outside the hole.
inline constexpr double kSpotlightOutset = 6;

// A coachmark's buttons.
struct CoachmarkFooter {
  std::optional<Text> secondaryLabel{};
  // On the final step the secondary label is a link.
  bool secondaryAsLink = false;
  std::optional<Text> primaryLabel{};
  bool primaryEnabled = true;
  bool showPrevious = false;
  bool buttonRow = false;
};

CoachmarkFooter coachmarkFooter(const WalkthroughStep& step, bool finalStep, bool finishEnabled, bool mayAdvance,
                                bool hasPrevious);

// The coachmark is at most 300 wide and leaves 16 on each side.
double coachmarkWidth(double screenWidth);

// One frame of the tour layer: every anchor on screen measured, the
// tracked one compared with its last rectangle. True when the layer must
// be built again.
class TourAnchorTracking {
 public:
  explicit TourAnchorTracking(WalkthroughAnchorRegistry& registry) : registry_(registry) {}

  void track(std::optional<Text> anchorId, std::optional<Text> stepId);
  bool measure();
  const std::optional<TourRect>& rectangle() const { return rectangle_; }
  const std::optional<Text>& rectangleStepId() const { return rectangleStepId_; }

 private:
  WalkthroughAnchorRegistry& registry_;
  std::optional<Text> anchorId_;
  std::optional<Text> stepId_;
  std::optional<TourRect> rectangle_;
  std::optional<Text> rectangleStepId_;
};

}  // namespace app
