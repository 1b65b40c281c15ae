#pragma once
// Guided tours and EHR onboarding: the tour cards' and controller's state,
// the EHR target, the steps that bring its window forward, the tours' macro
// example and their steps, and where a floating card's pointer meets it.
#include <cstdint>
#include <optional>
#include <tuple>
#include <variant>

#include "app/store/enums/ehr_enums.h"
#include "app/store/enums/tour_enums.h"
#include "app/store/records/record.h"

namespace app {

// The state of the EHR tour cards.
struct EhrTourCardsStateFields {
  // The card shown.
  Text stepId{};
  bool fieldValueSpoken = false;
  bool macroBaselineCaptured = false;
  std::optional<std::int64_t> macroAtOpenSequence{};
  bool macroDidNotWork = false;
  bool showingGuideComplete = false;
  std::optional<EhrTourNavigation> navigation{};
};
APP_RECORD(EhrTourCardsState, stepId, fieldValueSpoken, macroBaselineCaptured, macroAtOpenSequence, macroDidNotWork,
           showingGuideComplete, navigation);

struct TourControllerStateFields {
  // The running tour.
  std::optional<Text> activeTourId{};
  // The step shown, an index into the tour's steps.
  std::int64_t stepIndex = 0;
  std::int64_t furthestStepIndex = 0;
  // The tour the user left.
  std::optional<Text> abortedTourId{};
};
APP_RECORD(TourControllerState, activeTourId, stepIndex, furthestStepIndex, abortedTourId);

// What the onboarding knows of the user's EHR.
struct EhrTargetFields {
  EhrReadiness readiness = EhrReadiness::browserOrUnknown;
  // The EHR's display name.
  Text name{};
  bool suggestsMeditechExtension = false;
  bool nothingOpen = false;
  bool opensSignInPage = false;
  bool opensDefaultBrowser = false;
};
APP_RECORD(EhrTarget, readiness, name, suggestsMeditechExtension, nothingOpen, opensSignInPage, opensDefaultBrowser);

// One step that brings the EHR's window forward.
struct EhrWindowStepBringAppForwardFields {
  // The applications (executable names) to bring forward, in order.
  List<Text> apps{};
  bool lastUsedOnly = false;
};
APP_RECORD_NAMED(EhrWindowStepBringAppForward, "EhrWindowStep.bringAppForward", apps, lastUsedOnly);
struct EhrWindowStepOpenInBrowserFields {
  // The web address.
  Text address{};
};
APP_RECORD_NAMED(EhrWindowStepOpenInBrowser, "EhrWindowStep.openInBrowser", address);
struct EhrWindowStepOpenDefaultBrowserFields {};
APP_RECORD_NAMED(EhrWindowStepOpenDefaultBrowser, "EhrWindowStep.openDefaultBrowser");
using EhrWindowStep =
    std::variant<EhrWindowStepBringAppForward, EhrWindowStepOpenInBrowser, EhrWindowStepOpenDefaultBrowser>;

// One piece of a macro body as the tour shows it.
struct MacroSegmentTextFields {
  // Plain text of the body.
  Text text{};
};
APP_RECORD_NAMED(MacroSegmentText, "MacroSegment.text", text);
struct MacroSegmentFieldFields {
  // A field of the body and its current value.
  Text label{};
  Text value{};
  // The field being filled.
  bool active = false;
};
APP_RECORD_NAMED(MacroSegmentField, "MacroSegment.field", label, value, active);
using MacroSegment = std::variant<MacroSegmentText, MacroSegmentField>;

// The example macro of the tour: every field is fixed by the build, so all
// examples are equal. In the hints two asterisks mark bold and the spoken
// phrases stand between double quotes.
struct OnboardingMacroExampleFields {
  [[no_unique_address]] FixedText<U""> template_{};
  [[no_unique_address]] FixedEmpty<Map<Text, Text>> fieldLabels{};
  [[no_unique_address]] FixedEmpty<Map<Text, Text>> fieldDefaults{};
  [[no_unique_address]] FixedText<U"Insert Demo Exam"> spokenInsert{};
  [[no_unique_address]] FixedText<
      U"Macro is a text template / shortcut. We've set up an example macro for you to try.">
      insertBody{};
  [[no_unique_address]] FixedText<U"Say: **\"Insert Demo Exam.\"**"> insertSubtext{};
  [[no_unique_address]] FixedText<U"Say: **\"120/80\"**, **\"Next field\"**, **\"80 bpm\"**, **\"Go to end\"**.">
      fillSubtext{};
  [[no_unique_address]] FixedText<U"Say: **\"Temp 98.6, heart rate 124, BP 146 over 88, O2 sat 96%.\"**">
      flowSpeakSubtext{};
  [[no_unique_address]] FixedBool<false> usesUserMacro{};
  [[no_unique_address]] FixedBool<true> usesDemoFill{};
};
APP_RECORD(OnboardingMacroExample, template_, fieldLabels, fieldDefaults, spokenInsert, insertBody, insertSubtext,
           fillSubtext, flowSpeakSubtext, usesUserMacro, usesDemoFill);

// One step of a walkthrough tour.
struct WalkthroughStepFields {
  Text id{};
  WalkthroughStepKind kind = WalkthroughStepKind::coachmark;
  Text title{};
  Text body{};
  // An image of the app's assets.
  Text imageAsset{};
  std::optional<double> imageHeight{};
  // The main button's caption.
  std::optional<Text> ctaLabel{};
  std::optional<Text> secondaryLabel{};
  SecondaryAction secondaryAction = SecondaryAction::dismiss;
  Text subtext{};
  std::optional<std::int64_t> partIndex{};
  // The screen element the step points at.
  Text anchorId{};
  CaretCorner caret = CaretCorner::topLeft;
  bool placeBeside = false;
  bool alignBesideBottom = false;
  // The app signal that moves past the step; none: only the buttons do.
  std::optional<AdvanceSignal> advanceOn{};
  bool spotlight = false;
  SpotlightHighlight spotlightHighlight = SpotlightHighlight::ring;
  bool scrollIntoView = false;
  WalkthroughTargetAction targetTapAction = WalkthroughTargetAction::none;
  bool opensScratchpad = false;
  bool insertMacro = false;
  bool flowPractice = false;
  // A pattern that the spoken text must match to advance.
  std::optional<Text> advancePattern{};
  bool advancePatternIgnoresCase = false;
  TourMacroCopy macroCopy = TourMacroCopy::none;
};
APP_RECORD(WalkthroughStep, id, kind, title, body, imageAsset, imageHeight, ctaLabel, secondaryLabel, secondaryAction,
           subtext, partIndex, anchorId, caret, placeBeside, alignBesideBottom, advanceOn, spotlight,
           spotlightHighlight, scrollIntoView, targetTapAction, opensScratchpad, insertMacro, flowPractice,
           advancePattern, advancePatternIgnoresCase, macroCopy);

struct WalkthroughTourFields {
  Text id{};
  std::int64_t version = 0;
  List<WalkthroughStep> steps{};
};
APP_RECORD(WalkthroughTour, id, version, steps);

// Where the pointer of a floating card meets the card. It prints as its
// type name; its numbers compare as numbers only, so a NaN equals nothing,
// not even itself.
struct CaretAnchorFields {
  static constexpr bool kTypeNameOnly = true;
  double x = 0.0;
  // The card's bottom edge when the card sits above its target, else its
  // top edge.
  double y = 0.0;
  bool cardAbove = false;

  auto equalityKey() const { return std::make_tuple(PlainNumber{x}, PlainNumber{y}, cardAbove); }
};
APP_RECORD(CaretAnchor, x, y, cardAbove);

// The arrow of the shared popover; its numbers compare as numbers only, as
// for CaretAnchor.
struct PopoverArrowPlacementFields {
  double x = 0.0;
  double y = 0.0;
  bool pointsDown = false;

  auto equalityKey() const { return std::make_tuple(PlainNumber{x}, PlainNumber{y}, pointsDown); }
};
APP_RECORD(PopoverArrowPlacement, x, y, pointsDown);

}  // namespace app
