#include "app/onboarding/walkthrough_tours.h"

#include <algorithm>
#include <array>

namespace app {

namespace {

using enum WalkthroughStepKind;

WalkthroughStep step(WalkthroughStepFields fields) { return WalkthroughStep(std::move(fields)); }

// The hints that two tours share word for word.
constexpr const char32_t* kFillHint = UR"(Say: **"120/80"**, **"Next field"**, **"80 bpm"**, **"Go to end"**.)";
constexpr const char32_t* kSpeakBody = UR"(Talk through the fields in normal speech. No need to pause or say "next field.")";
constexpr const char32_t* kMacroBody =
    U"Macro is a text template / shortcut. We've set up an example macro for you to try.";
constexpr const char32_t* kFormatBody = U"Automatically change and converts relevant text into placeholders.";
constexpr const char32_t* kPlaceholderBody =
    U"Select a detail that changes and choose text, number, or dropdown to turn it into a placeholder. Or type / "
    U"to insert one.";
constexpr const char32_t* kSaveBody = U"Users need to save the Macro to apply the changes.";
constexpr const char32_t* kVoiceCommands = U"View All Voice Commands";

WalkthroughTour welcome() {
  List<WalkthroughStep>::Storage steps;
  steps.push_back(step({.id = U"welcome",
                        .kind = modal,
                        .title = U"Welcome to Ovelin Dareduziv!",
                        .body = U"Let's walk through the basics to get you up to speed.",
                        .ctaLabel = Text(U"Let's go!"),
                        .secondaryAction = SecondaryAction::advance,
                        .caret = CaretCorner::bottomRight}));
  steps.push_back(step({.id = U"microphone",
                        .kind = coachmark,
                        .title = U"Microphone",
                        .body = U"Plug in your handheld microphone to get started.",
                        .imageAsset = U"assets/welcome_mic.png",
                        .secondaryLabel = Text(U"Use default mic for now"),
                        .secondaryAction = SecondaryAction::useDefaultMic,
                        .subtext = U"You can find your microphone settings here.",
                        .partIndex = 1,
                        .anchorId = U"mic_selector",
                        .caret = CaretCorner::bottomRight,
                        .advanceOn = AdvanceSignal::micSelected,
                        .spotlight = true,
                        .spotlightHighlight = SpotlightHighlight::breathe}));
  steps.push_back(step({.id = U"start_dareduziv",
                        .kind = coachmark,
                        .title = U"Starting a Dareduziv",
                        .body = U"Press the play button to start dictation.",
                        .secondaryAction = SecondaryAction::advance,
                        .subtext = UR"(You may also press **"Record"** on your dictation mic, or use hotkey (**Ctrl + Shift + D**))",
                        .partIndex = 2,
                        .anchorId = U"play_button",
                        .caret = CaretCorner::bottomLeft,
                        .spotlight = true,
                        .spotlightHighlight = SpotlightHighlight::breathe,
                        .targetTapAction = WalkthroughTargetAction::startDareduziv}));
  steps.push_back(step({.id = U"dareduziv",
                        .kind = coachmark,
                        .title = U"Dareduziv",
                        .body = U"Select any text field (notepad, EHR, etc.) you want to dictate into.",
                        .imageAsset = U"assets/dareduziv_field.png",
                        .secondaryAction = SecondaryAction::advance,
                        .partIndex = 3,
                        .anchorId = U"scratchpad_field",
                        .caret = CaretCorner::bottomRight,
                        .placeBeside = true,
                        .advanceOn = AdvanceSignal::speechSettled,
                        .opensScratchpad = true}));
  steps.push_back(step({.id = U"macro_insert",
                        .kind = coachmark,
                        .title = U"Macros",
                        .body = kMacroBody,
                        .imageAsset = U"assets/macros.png",
                        .secondaryAction = SecondaryAction::advance,
                        .subtext = UR"(Say: **"Insert Demo Exam."**)",
                        .partIndex = 4,
                        .anchorId = U"macro_cursor",
                        .caret = CaretCorner::topLeft,
                        .advanceOn = AdvanceSignal::macroInserted,
                        .insertMacro = true,
                        .macroCopy = TourMacroCopy::insert}));
  steps.push_back(step({.id = U"fields_voice_commands",
                        .kind = coachmark,
                        .title = U"Fields & Voice Commands",
                        .body = U"Dictate to fill in the fields, and navigate with voice commands.",
                        .ctaLabel = Text(U"Finish"),
                        .secondaryLabel = Text(kVoiceCommands),
                        .secondaryAction = SecondaryAction::openVoiceCommands,
                        .subtext = kFillHint,
                        .partIndex = 5,
                        .anchorId = U"scratchpad_field",
                        .caret = CaretCorner::bottomRight,
                        .placeBeside = true,
                        .insertMacro = true,
                        .macroCopy = TourMacroCopy::fill}));
  return WalkthroughTour({.id = U"welcome", .version = 2, .steps = List<WalkthroughStep>(std::move(steps))});
}

WalkthroughTour flow() {
  List<WalkthroughStep>::Storage steps;
  steps.push_back(step({.id = U"flow_start",
                        .kind = coachmark,
                        .title = U"Start Autofill",
                        .body = U"A blue box opens while Autofill listens. Nothing routes into fields until it stops.",
                        .secondaryLabel = Text(kVoiceCommands),
                        .secondaryAction = SecondaryAction::openVoiceCommands,
                        .subtext = UR"(Say: **"Start autofill."** Or press **Ctrl + Shift + F**.)",
                        .partIndex = 1,
                        .anchorId = U"scratchpad_field",
                        .caret = CaretCorner::bottomRight,
                        .placeBeside = true,
                        .advanceOn = AdvanceSignal::phrase,
                        .flowPractice = true}));
  steps.push_back(step({.id = U"flow_speak",
                        .kind = coachmark,
                        .title = U"Autofill",
                        .body = kSpeakBody,
                        .secondaryAction = SecondaryAction::advance,
                        .subtext = UR"(Say: **"Temp 98.6, heart rate 124, BP 146 over 88, O2 sat 96%."**)",
                        .partIndex = 2,
                        .anchorId = U"flow_box",
                        .caret = CaretCorner::bottomRight,
                        .placeBeside = true,
                        .alignBesideBottom = true,
                        .advanceOn = AdvanceSignal::speechSettled,
                        .flowPractice = true,
                        .macroCopy = TourMacroCopy::flowSpeak}));
  steps.push_back(step({.id = U"flow_stop",
                        .kind = coachmark,
                        .title = U"Stop Autofill",
                        .body = UR"(Say "stop autofill" to route each value into its field. Anything unmentioned keeps its default.)",
                        .ctaLabel = Text(U"Finish"),
                        .secondaryLabel = Text(kVoiceCommands),
                        .secondaryAction = SecondaryAction::openVoiceCommands,
                        .subtext = UR"(Say: **"Stop autofill."** Or press **Ctrl + Shift + F**.)",
                        .partIndex = 3,
                        .anchorId = U"flow_box",
                        .caret = CaretCorner::bottomRight,
                        .placeBeside = true,
                        .alignBesideBottom = true,
                        .flowPractice = true}));
  return WalkthroughTour({.id = U"flow", .version = 1, .steps = List<WalkthroughStep>(std::move(steps))});
}

// The offer card that opens both macro tours.
WalkthroughStep macroOffer(const char32_t* id, const char32_t* title, const char32_t* body) {
  return step({.id = id,
               .kind = modal,
               .title = title,
               .body = body,
               .ctaLabel = Text(U"Show me"),
               .secondaryLabel = Text(U"Maybe later"),
               .secondaryAction = SecondaryAction::dismiss,
               .caret = CaretCorner::bottomRight});
}

// A spotlit step on the macro editor, scrolled into view.
WalkthroughStep macroEditorStep(const char32_t* id, const char32_t* title, const char32_t* body,
                                std::int64_t part, const char32_t* anchor, CaretCorner caret) {
  return step({.id = id,
               .kind = coachmark,
               .title = title,
               .body = body,
               .secondaryAction = SecondaryAction::advance,
               .partIndex = part,
               .anchorId = anchor,
               .caret = caret,
               .spotlight = true,
               .scrollIntoView = true});
}

WalkthroughStep macroSave(const char32_t* id, std::int64_t part) {
  WalkthroughStepFields f = macroEditorStep(id, U"Save", kSaveBody, part, U"macro_save", CaretCorner::topRight).fields();
  f.ctaLabel = Text(U"Finish");
  f.advanceOn = AdvanceSignal::macroSaved;
  return step(std::move(f));
}

WalkthroughTour createMacro() {
  List<WalkthroughStep>::Storage steps;
  steps.push_back(macroOffer(U"create_macro_offer", U"Create a first macro",
                             U"Macros are reusable templates inserted with a voice command. Learn to add placeholders "
                             U"for details that change."));
  steps.push_back(macroEditorStep(U"create_macro_trigger", U"Add the audio trigger",
                                  UR"(Choose a recognizable name, like "Practice Exam.")", 1, U"macro_audio_trigger",
                                  CaretCorner::bottomLeft));
  WalkthroughStepFields content =
      macroEditorStep(U"create_macro_content", U"Add macro content",
                      U"Enter the text to include each time the template is inserted.", 2, U"macro_content",
                      CaretCorner::topLeft)
          .fields();
  content.subtext = UR"(For example: **"Blood pressure: 120/80. Heart rate: 72."**)";
  steps.push_back(step(std::move(content)));
  steps.push_back(macroEditorStep(U"create_macro_format", U"Format macro", kFormatBody, 3, U"macro_format",
                                  CaretCorner::topRight));
  steps.push_back(macroEditorStep(U"create_macro_placeholder", U"Create customized placeholder", kPlaceholderBody, 4,
                                  U"macro_content", CaretCorner::topLeft));
  steps.push_back(macroSave(U"create_macro_save", 5));
  return WalkthroughTour({.id = U"create_macro", .version = 1, .steps = List<WalkthroughStep>(std::move(steps))});
}

WalkthroughTour macroPlaceholders() {
  List<WalkthroughStep>::Storage steps;
  steps.push_back(macroOffer(U"placeholders_offer", U"Add placeholders to a macro",
                             U"Turn changing details in an existing reusable template into placeholders, like blood "
                             U"pressure or heart rate."));
  // The macro list stays where it is: the step points beside it.
  WalkthroughStepFields select =
      macroEditorStep(U"placeholders_select", U"Select a macro",
                      U"Choose an existing macro to learn how to add fields for details that change.", 1,
                      U"macro_list", CaretCorner::bottomRight)
          .fields();
  select.placeBeside = true;
  select.scrollIntoView = false;
  select.advanceOn = AdvanceSignal::macroSelected;
  steps.push_back(step(std::move(select)));
  steps.push_back(macroEditorStep(U"placeholders_format", U"Format macro", kFormatBody, 2, U"macro_format",
                                  CaretCorner::topRight));
  steps.push_back(macroEditorStep(U"placeholders_add", U"Create customized placeholder", kPlaceholderBody, 3,
                                  U"macro_content", CaretCorner::topLeft));
  steps.push_back(macroSave(U"placeholders_save", 4));
  return WalkthroughTour(
      {.id = U"macro_placeholders", .version = 1, .steps = List<WalkthroughStep>(std::move(steps))});
}

// A step of the EHR tours: drawn in the tour card window, no anchor.
WalkthroughStep ehrCard(WalkthroughStepFields f) {
  f.caret = CaretCorner::bottomRight;
  return step(std::move(f));
}

WalkthroughTour ehrTry() {
  List<WalkthroughStep>::Storage steps;
  steps.push_back(ehrCard({.id = U"ehr_try_start",
                           .kind = modal,
                           .title = U"Ready to dictate in your EHR?",
                           .body = U"You've tried dictation here. Now try it in your EHR. Click into a text field and "
                                   U"use your dictation hotkey to start. The recording bar will stay visible while "
                                   U"you work.",
                           .imageAsset = U"assets/ehr_computer.png",
                           .imageHeight = 104.0,
                           .ctaLabel = Text(U"Try in your EHR"),
                           .secondaryLabel = Text(U"Maybe later"),
                           .secondaryAction = SecondaryAction::dismiss}));
  steps.push_back(ehrCard({.id = U"ehr_try_dareduziv",
                           .kind = coachmark,
                           .title = U"Starting a Dareduziv",
                           .body = U"Select a text field, and press the play button to start dictation.",
                           .secondaryAction = SecondaryAction::advance,
                           .subtext = UR"(You may also press **"Record"** on your dictation mic, or use hotkey **(Ctrl + Shift + D)**.)",
                           .partIndex = 1,
                           .advanceOn = AdvanceSignal::dareduzivStarted}));
  steps.push_back(ehrCard({.id = U"ehr_try_macro",
                           .kind = coachmark,
                           .title = U"Macros",
                           .body = kMacroBody,
                           .secondaryAction = SecondaryAction::advance,
                           .subtext = UR"(Say: **"New paragraph, insert Demo Exam."**)",
                           .partIndex = 2,
                           .advanceOn = AdvanceSignal::macroInserted}));
  steps.push_back(ehrCard({.id = U"ehr_try_fields",
                           .kind = coachmark,
                           .title = U"Fields & Voice Commands",
                           .body = U"Dictate to fill in the fields, and navigate with voice commands.",
                           .ctaLabel = Text(U"Finish"),
                           .secondaryLabel = Text(kVoiceCommands),
                           .secondaryAction = SecondaryAction::openVoiceCommands,
                           .subtext = kFillHint,
                           .partIndex = 3}));
  return WalkthroughTour({.id = U"ehr_try", .version = 1, .steps = List<WalkthroughStep>(std::move(steps))});
}

WalkthroughTour ehrAutofill() {
  List<WalkthroughStep>::Storage steps;
  steps.push_back(ehrCard({.id = U"ehr_autofill_offer",
                           .kind = coachmark,
                           .title = U"Discover Autofill",
                           .body = U"Speak naturally to fill multiple macro fields at once.",
                           .ctaLabel = Text(U"Show me"),
                           .secondaryLabel = Text(U"Maybe later"),
                           .secondaryAction = SecondaryAction::dismiss}));
  steps.push_back(ehrCard({.id = U"ehr_autofill_start",
                           .kind = coachmark,
                           .title = U"Start Autofill",
                           .body = U"Start Autofill while the inserted macro fields are active.",
                           .secondaryAction = SecondaryAction::advance,
                           .subtext = UR"(Say: **"Start autofill."** Or press **Ctrl + Shift + F**.)",
                           .partIndex = 1,
                           .advanceOn = AdvanceSignal::phrase,
                           .advancePattern = Text(UR"(\bstart\s+(?:autofill|auto\s*fill)\b)"),
                           .advancePatternIgnoresCase = true}));
  steps.push_back(ehrCard({.id = U"ehr_autofill_speak",
                           .kind = coachmark,
                           .title = U"Autofill",
                           .body = kSpeakBody,
                           .ctaLabel = Text(U"Next"),
                           .secondaryAction = SecondaryAction::advance,
                           .partIndex = 2}));
  steps.push_back(ehrCard({.id = U"ehr_autofill_stop",
                           .kind = coachmark,
                           .title = U"Stop Autofill",
                           .body = U"Stop Autofill to route each value into its matching field. Anything unmentioned "
                                   U"keeps its default.",
                           .ctaLabel = Text(U"Finish"),
                           .secondaryAction = SecondaryAction::advance,
                           .subtext = UR"(Say: **"Stop autofill."** Or press **Ctrl + Shift + F**.)",
                           .partIndex = 3}));
  return WalkthroughTour({.id = U"ehr_autofill", .version = 1, .steps = List<WalkthroughStep>(std::move(steps))});
}

}  // namespace

std::span<const WalkthroughTour> walkthroughTours() {
  static const std::array<WalkthroughTour, 6> tours{welcome(), flow(), createMacro(), macroPlaceholders(), ehrTry(),
                                                    ehrAutofill()};
  return tours;
}

std::optional<WalkthroughTour> findTourById(TextView id) {
  for (const WalkthroughTour& tour : walkthroughTours()) {
    if (tour->id == id) return tour;
  }
  return std::nullopt;
}

std::optional<WalkthroughTour> activeTour(const TourControllerState& state) {
  if (!state->activeTourId) return std::nullopt;
  return findTourById(*state->activeTourId);
}

std::optional<WalkthroughStep> currentStep(const TourControllerState& state) {
  const std::optional<WalkthroughTour> tour = activeTour(state);
  if (!tour || state->stepIndex < 0 || static_cast<std::size_t>(state->stepIndex) >= (*tour)->steps.size()) {
    return std::nullopt;
  }
  return (*tour)->steps[static_cast<std::size_t>(state->stepIndex)];
}

bool isTourCardStep(const WalkthroughStep& step) {
  static constexpr std::array<std::u32string_view, 7> kCardSteps{
      U"ehr_try_dareduziv",  U"ehr_try_macro",      U"ehr_try_fields",   U"ehr_autofill_offer",
      U"ehr_autofill_start", U"ehr_autofill_speak", U"ehr_autofill_stop"};
  return std::find(kCardSteps.begin(), kCardSteps.end(), std::u32string_view(step->id)) != kCardSteps.end();
}

bool needsSiteEhr(const WalkthroughTour& tour) {
  return std::any_of(tour->steps.begin(), tour->steps.end(), [](const WalkthroughStep& s) { return isTourCardStep(s); });
}

bool usesPractice(const WalkthroughStep& step) {
  return step->opensScratchpad || step->insertMacro || step->flowPractice ||
         step->targetTapAction == WalkthroughTargetAction::startDareduziv;
}

std::int64_t partCount(const WalkthroughTour& tour) {
  std::int64_t highest = 0;
  std::int64_t coachmarks = 0;
  for (const WalkthroughStep& s : tour->steps) {
    if (s->kind != WalkthroughStepKind::coachmark) continue;
    ++coachmarks;
    highest = std::max(highest, s->partIndex.value_or(0));
  }
  return highest >= 1 ? highest : coachmarks;
}

const WalkthroughTour& macroTourFor(bool hasMacros) {
  // Catalogue positions of "macro_placeholders" and "create_macro".
  return walkthroughTours()[hasMacros ? 3 : 2];
}

std::optional<TourLaunch> tourForGuide(DareduzivGuide guide, std::optional<bool> hasMacros) {
  switch (guide) {
    case DareduzivGuide::basics:
      return TourLaunch{U"welcome", U"/"};
    case DareduzivGuide::flow:
      return TourLaunch{U"flow", U"/"};
    case DareduzivGuide::macro:
      if (!hasMacros) return std::nullopt;
      if (*hasMacros) return TourLaunch{U"macro_placeholders", U"/settings/macros"};
      return TourLaunch{U"create_macro", U"/settings/macros/new"};
    case DareduzivGuide::ehr:
      return TourLaunch{U"ehr_try", U"/"};
  }
  return std::nullopt;
}

WalkthroughStep applyMacroCopy(const OnboardingMacroExample& example, const WalkthroughStep& step) {
  if (step->macroCopy == TourMacroCopy::none) return step;
  WalkthroughStepFields f = step.fields();
  switch (step->macroCopy) {
    case TourMacroCopy::insert:
      f.body = Text(example->insertBody.value());
      f.subtext = Text(example->insertSubtext.value());
      break;
    case TourMacroCopy::fill:
      f.subtext = Text(example->fillSubtext.value());
      break;
    case TourMacroCopy::flowSpeak:
      f.subtext = Text(example->flowSpeakSubtext.value());
      break;
    case TourMacroCopy::none:
      break;
  }
  return WalkthroughStep(std::move(f));
}

}  // namespace app
