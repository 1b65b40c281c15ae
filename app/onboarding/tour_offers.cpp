/*
 * Decides which tours and guides to offer, from the stored tour statuses and the caller's facts.
 * Nothing is cached, so each answer reflects the store at the time of the call. Guides pass
 * through two filters: availableGuides picks those that may be listed and openGuides drops the
 * completed ones, and the home card and its rows are built from both. Most functions only answer
 * questions; startGuide is the one that acts, through the hooks it is given.
 */
#include "app/onboarding/tour_offers.h"

#include <algorithm>

#include "app/macros/macro_facts.h"
#include "app/onboarding/tour_status_watch.h"
#include "app/onboarding/walkthrough_tours.h"
#include "app/store/db/store_errors.h"

namespace app {

namespace {

// The id must be one that findTourById knows; otherwise hasCurrentProgress stays false and the
// welcome tour would be offered every time.
constexpr TextView kWelcome = U"welcome";
constexpr TextView kEhrTry = U"ehr_try";
constexpr TextView kFlow = U"flow";

// Some outcome is stored for the tour's current version, whatever it is.
bool hasCurrentProgress(TourProgressStore& progress, TextView tourId) {
  const std::optional<WalkthroughTour> tour = findTourById(tourId);
  // Progress is asked for the current version, so an outcome stored under version 1 does not count
  // once the tour is at version 2. An unknown id gives false.
  return tour && progress.hasProgress(tourId, (*tour)->version);
}

bool welcomeEnded(TourProgressStore& progress) {
  try {
    return hasCurrentProgress(progress, kWelcome);
  } catch (const StateError&) {
    // Nobody signed in: nothing has ended.
    return false;
  }
}

}  // namespace

std::optional<Text> pendingAutoStartTour(TourProgressStore& progress, bool siteEhrSupportsTours) {
  try {
    // Asked directly and not through welcomeEnded, which turns a StateError into false: here that
    // would start the welcome tour with nobody signed in, while the catch below starts none.
    if (!hasCurrentProgress(progress, kWelcome)) return Text(kWelcome);
  } catch (const StateError&) {
    return std::nullopt;
  }
  // Reached only after the welcome tour has an outcome. A dismissed EHR tour has a status too, so
  // it does not start by itself again.
  if (!tourStatus(progress, kEhrTry) && siteEhrSupportsTours) return Text(kEhrTry);
  return std::nullopt;
}

bool flowTourDue(TourProgressStore& progress, const TourOfferFacts& facts) {
  // The fifth macro dictation is the first to pass. The facts are tested before the store is read,
  // and welcomeEnded stops the chain when nobody is signed in.
  return facts.onboardingEnabled && !facts.tourActive && facts.macroDictations > 4 && welcomeEnded(progress) &&
         !tourStatus(progress, kFlow);
}

bool scratchpadTipAllowed(TourProgressStore& progress, bool tourActive) {
  return !tourActive && welcomeEnded(progress);
}

std::optional<TourStatus> macroTourStatus(TourProgressStore& progress) {
  const std::optional<TourStatus> create = tourStatus(progress, U"create_macro");
  const std::optional<TourStatus> placeholders = tourStatus(progress, U"macro_placeholders");
  // The order gives completed precedence: with one tour dismissed and the other completed the
  // guide counts as completed. Only when neither tour has a status is there none.
  for (const TourStatus status : {TourStatus::completed, TourStatus::dismissed}) {
    if (create == status || placeholders == status) return status;
  }
  return std::nullopt;
}

std::optional<TourStatus> guideStatus(TourProgressStore& progress, DareduzivGuide guide) {
  switch (guide) {
    case DareduzivGuide::basics:
      return tourStatus(progress, kWelcome);
    case DareduzivGuide::flow:
      return tourStatus(progress, kFlow);
    case DareduzivGuide::macro:
      return macroTourStatus(progress);
    case DareduzivGuide::ehr:
      return tourStatus(progress, kEhrTry);
  }
  // Reached only for a value outside the enumerators.
  return std::nullopt;
}

std::optional<DareduzivGuide> guideOfTour(TextView tourId) {
  if (tourId == kWelcome) return DareduzivGuide::basics;
  if (tourId == kFlow) return DareduzivGuide::flow;
  // Two tours belong to the one macro guide, so this mapping cannot be turned round to find a
  // single tour.
  if (tourId == U"create_macro" || tourId == U"macro_placeholders") return DareduzivGuide::macro;
  if (tourId == kEhrTry) return DareduzivGuide::ehr;
  return std::nullopt;
}

std::vector<DareduzivGuide> availableGuides(TourProgressStore& progress, const TourOfferFacts& facts) {
  // The basics are listed whatever the store holds.
  std::vector<DareduzivGuide> out{DareduzivGuide::basics};
  // The EHR and macro guides appear only once one of their tours has a status; the flow guide also
  // appears while its tour is due and not yet started.
  if (facts.siteEhrSupportsTours && tourStatus(progress, kEhrTry)) out.push_back(DareduzivGuide::ehr);
  if (flowTourDue(progress, facts) || tourStatus(progress, kFlow)) out.push_back(DareduzivGuide::flow);
  if (macroTourStatus(progress)) out.push_back(DareduzivGuide::macro);
  return out;
}

std::vector<DareduzivGuide> openGuides(TourProgressStore& progress, const TourOfferFacts& facts) {
  std::vector<DareduzivGuide> out;
  for (const DareduzivGuide guide : availableGuides(progress, facts)) {
    // A guide without a status is not equal to completed, so one that was never started counts as
    // open.
    if (guideStatus(progress, guide) != TourStatus::completed) out.push_back(guide);
  }
  return out;
}

namespace {

bool guidesCardShows(const TourOfferFacts& facts, const std::vector<DareduzivGuide>& open) {
  // A running tour keeps the card up even when no guide is open, as when the last completed guide
  // is replayed.
  return facts.onboardingEnabled && (facts.tourActive || !open.empty());
}

}  // namespace

bool showGuidesCard(TourProgressStore& progress, const TourOfferFacts& facts) {
  // The flag is tested first so that the store is not read when onboarding is off.
  return facts.onboardingEnabled && guidesCardShows(facts, openGuides(progress, facts));
}

HomeGuidesSection homeGuidesSection(TourProgressStore& progress, const TourOfferFacts& facts) {
  HomeGuidesSection section;
  // Set before the early returns, so a hidden section carries the right value too.
  section.enabled = !facts.tourActive;
  if (!facts.onboardingEnabled) return section;
  // The open guides read once: each status is a read of the store.
  const std::vector<DareduzivGuide> open = openGuides(progress, facts);
  section.shown = guidesCardShows(facts, open);
  if (!section.shown) return section;
  // Replaying a completed guide keeps its row: with "flow" active and already completed, flow is
  // missing from the open guides but is still listed. Without a replayed guide the comparison
  // below is false for every guide.
  const std::optional<DareduzivGuide> replayed =
      facts.tourActive && facts.activeTourId ? guideOfTour(*facts.activeTourId) : std::nullopt;
  for (const DareduzivGuide guide : availableGuides(progress, facts)) {
    const std::optional<TourStatus> status = guideStatus(progress, guide);
    const bool listed = std::find(open.begin(), open.end(), guide) != open.end();
    if (listed || guide == replayed) section.rows.push_back(HomeGuideRow{.guide = guide, .status = status});
  }
  return section;
}

std::string_view guideStatusText(std::optional<TourStatus> status) {
  if (!status) return "Not started";
  // A completed guide has no status text.
  return *status == TourStatus::dismissed ? "Resume" : "";
}

std::vector<DareduzivGuide> allGuides(bool siteEhrSupportsTours) {
  // Takes no account of progress, and puts the EHR guide last, where availableGuides puts it
  // second.
  std::vector<DareduzivGuide> out{DareduzivGuide::basics, DareduzivGuide::flow, DareduzivGuide::macro};
  if (siteEhrSupportsTours) out.push_back(DareduzivGuide::ehr);
  return out;
}

GuideTexts guideTexts(DareduzivGuide guide) {
  switch (guide) {
    case DareduzivGuide::basics:
      return {"Dareduziv basics", "Learn to dictate, insert a macro, and move between fields.", U'\U0000F1C9',
              "assets/guide_dareduziv_basics.svg"};
    case DareduzivGuide::flow:
      return {"Autofill", "Fill multiple macro fields by speaking naturally.", U'\U0000E877',
              "assets/guide_autofill.svg"};
    case DareduzivGuide::macro:
      return {"Macro", "Create reusable templates with custom placeholders.", U'\U0000E873', "assets/guide_macro.svg"};
    case DareduzivGuide::ehr:
      return {"Try in your EHR", "Dictate, insert a macro, and fill fields in your EHR.", U'\U0000F17E', ""};
  }
  return {"", "", U' ', ""};
}

void startGuide(DareduzivGuide guide, const std::optional<std::vector<Macro>>& macros, const GuideLaunchHooks& hooks) {
  // Three states: no value when the caller has no macro list, otherwise whether
  // withoutOffDuplicates leaves any macro. An empty list therefore gives false, not an absent
  // value.
  std::optional<bool> hasMacros;
  if (macros) hasMacros = !withoutOffDuplicates(*macros).empty();
  const std::optional<TourLaunch> launch = tourForGuide(guide, hasMacros);
  // Without a launch neither hook is called.
  if (!launch) return;
  // The tour is started before the route changes.
  hooks.startTour(launch->tourId);
  // At once, also while a health check runs before the tour opens.
  hooks.navigate(launch->route);
}

}  // namespace app
