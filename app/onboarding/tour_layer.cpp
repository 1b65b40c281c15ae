/*
 * Computes what the tour layer shows from plain inputs: tourLayerFor keeps nothing between calls,
 * and its last-step, finish, advance and back flags are what coachmarkFooter takes to choose the
 * buttons. Only TourAnchorTracking holds state, namely the last rectangle and the step it was
 * measured for. That pair goes back in as input, and a hole is cut only when its step id matches
 * the step being built.
 */
#include "app/onboarding/tour_layer.h"

#include <algorithm>

#include "app/macros/tour_and_overlay_helpers.h"
#include "app/onboarding/walkthrough_tours.h"

namespace app {
namespace {

bool isOfferStep(const WalkthroughStep& step) {
  return step->id == U"create_macro_offer" || step->id == U"placeholders_offer";
}

// The last segment of the route is a macro's number.
bool macroOpenInRoute(const Text& path) {
  // "/macros/42" ends in "42" and counts as open; "/macros/42/" and "/macros/new" do not. A path
  // without a slash is tested whole.
  const std::size_t slash = path.find_last_of(U'/');
  const Text last = slash == Text::npos ? path : path.substr(slash + 1);
  if (last.empty()) return false;
  return std::all_of(last.begin(), last.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; });
}

// True for steps the user may leave with a plain Next; the others wait for a microphone or macro
// choice, or for a tap on the target.
bool handAdvanceable(const WalkthroughStep& step) {
  return step->advanceOn != AdvanceSignal::micSelected && step->advanceOn != AdvanceSignal::macroSelected &&
         step->targetTapAction == WalkthroughTargetAction::none;
}

}  // namespace

TourLayer tourLayerFor(const TourLayerInputs& in) {
  TourLayer layer;
  // No tour, an index outside the steps, or a tour-card step all return the default layer, whose
  // empty flag is still true.
  if (in.tour == nullptr || in.stepIndex < 0) return layer;
  const auto& steps = (*in.tour)->steps;
  if (static_cast<std::size_t>(in.stepIndex) >= steps.size()) return layer;
  const WalkthroughStep& step = steps[static_cast<std::size_t>(in.stepIndex)];
  if (isTourCardStep(step)) return layer;
  layer.empty = false;
  layer.step = step;
  const bool hasAnchor = !step->anchorId.empty();
  layer.offerStep = isOfferStep(step);
  // An offer step follows the macro list whatever anchor the step itself names.
  if (layer.offerStep) {
    layer.trackedAnchorId = Text(U"macro_list");
  } else if (hasAnchor) {
    layer.trackedAnchorId = step->anchorId;
  }

  const bool spotlit = step->spotlight && hasAnchor;
  // A step that scrolls its anchor into view gets no hole until the host reports that scroll done
  // for this very step, since the anchor still moves before that.
  const bool scrolled = !(step->scrollIntoView && hasAnchor) || in.scrolledStepId == step->id;
  // The id check keeps the previous step's rectangle from cutting a hole for this one.
  if (spotlit && scrolled && in.anchorRectangleStepId == step->id) layer.hole = in.anchorRectangle;
  const bool practiceStep = step->opensScratchpad || step->insertMacro || step->flowPractice;
  layer.needsAnchor = spotlit && step->kind == WalkthroughStepKind::coachmark && !practiceStep;
  layer.practiceVisible = practiceStep ? in.practiceRevealed : true;
  // A step with several practice flags gets the first match in this order: scratchpad, macro,
  // flow.
  if (step->opensScratchpad) {
    layer.practice = TourPracticeKind::scratchpad;
  } else if (step->insertMacro) {
    layer.practice = TourPracticeKind::macro;
  } else if (step->flowPractice) {
    layer.practice = TourPracticeKind::flow;
  }

  layer.dim = !layer.offerStep;
  layer.blurBehind = step->id == U"ehr_try_start";
  layer.barrierPassesHole = layer.hole.has_value() && !layer.offerStep && letsTargetReceiveInput(step);
  layer.tapTarget = layer.hole.has_value() && step->targetTapAction != WalkthroughTargetAction::none;
  layer.microphoneWatcher = step->advanceOn == AdvanceSignal::micSelected;

  if (step->id == U"ehr_try_start") {
    layer.card = TourLayerCard::ehrStart;
  } else if (step->kind == WalkthroughStepKind::modal) {
    // A coachmark whose practice area is not revealed yet matches no branch and keeps the card at
    // none.
    layer.card = TourLayerCard::modal;
  } else if (layer.practiceVisible) {
    layer.card = TourLayerCard::coachmark;
  }

  // For the kinds modal, coachmark, coachmark with stepIndex 2, dotCount is 2, currentDot (counted
  // from 0) is 1 and the step is the last coachmark. Without coachmarks the -1 stays and matches
  // no index.
  std::int64_t lastCoachmark = -1;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i]->kind != WalkthroughStepKind::coachmark) continue;
    if (static_cast<std::int64_t>(i) < in.stepIndex) ++layer.currentDot;
    ++layer.dotCount;
    lastCoachmark = static_cast<std::int64_t>(i);
  }
  layer.isLastCoachmark = in.stepIndex == lastCoachmark;
  layer.partNumber = step->partIndex.value_or(1);
  layer.partCount = partCount(*in.tour);
  layer.canGoBack = in.stepIndex >= 1;
  // On earlier steps finishEnabled keeps its default of true; only the last coachmark waits for
  // its practice.
  if (layer.isLastCoachmark) {
    layer.finishEnabled = step->insertMacro     ? in.macroPracticeComplete
                          : step->flowPractice ? in.flowPracticeFinished
                                               : true;
  }
  // A step the user has already been past needs no second signal: at step 2 with step 4 reached,
  // Next is offered at once.
  if (in.stepIndex < in.furthestStepIndex) {
    layer.mayAdvance = true;
  } else if (step->advanceOn == AdvanceSignal::micSelected) {
    layer.mayAdvance = in.microphonePresent;
  } else if (step->advanceOn == AdvanceSignal::macroSelected) {
    layer.mayAdvance = macroOpenInRoute(in.routePath);
  }
  return layer;
}

CoachmarkFooter coachmarkFooter(const WalkthroughStep& step, bool finalStep, bool finishEnabled, bool mayAdvance,
                                bool hasPrevious) {
  CoachmarkFooter footer;
  // A secondary label reading "Next" is left out before the final step, where the primary button
  // carries that word.
  if (step->secondaryLabel && (finalStep || *step->secondaryLabel != U"Next")) {
    footer.secondaryLabel = step->secondaryLabel;
    footer.secondaryAsLink = finalStep;
  }
  if (finalStep) {
    footer.primaryLabel = step->ctaLabel.value_or(U"Finish");
    // Only the final step can show its primary button disabled; a step still waiting for its
    // signal has no primary button at all.
    footer.primaryEnabled = finishEnabled;
  } else if (handAdvanceable(step) || mayAdvance) {
    footer.primaryLabel = Text(U"Next");
  }
  footer.showPrevious = hasPrevious;
  footer.buttonRow = footer.primaryLabel.has_value() || hasPrevious;
  return footer;
}

// A screen 320 wide gives 288; from 332 upwards the result stays 300.
double coachmarkWidth(double screenWidth) { return std::min(screenWidth - 32, 300.0); }

void TourAnchorTracking::track(std::optional<Text> anchorId, std::optional<Text> stepId) {
  anchorId_ = std::move(anchorId);
  stepId_ = std::move(stepId);
  // With a new step the old rectangle stays, still tagged with the old step's id, until measure()
  // replaces both. Without a step nothing would replace it, so it is dropped here.
  if (!stepId_) {
    rectangle_.reset();
    rectangleStepId_.reset();
  }
}

bool TourAnchorTracking::measure() {
  if (!stepId_ || !anchorId_) return false;
  const std::optional<TourRect> now = registry_.keyFor(*anchorId_).measure();
  // The step is compared too: two steps sharing one anchor have equal rectangles, yet the second
  // needs a rebuild to get its hole.
  if (now == rectangle_ && stepId_ == rectangleStepId_) return false;
  rectangle_ = now;
  rectangleStepId_ = stepId_;
  return true;
}

}  // namespace app
