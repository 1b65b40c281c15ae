#pragma once
// Which tour the app opens on its own, when the Autofill tour is due and
// which guides (replayable tours) the home screen lists. All of it is
// derived from the stored tour outcomes and a few facts of the moment, so
// the views recompute it whenever the status store's revision, the
// signed-in account or those facts change; nothing here is stored.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "app/onboarding/tour_progress_store.h"
#include "app/store/enums/tour_enums.h"
#include "app/store/records/macro_records.h"

namespace app {

// What the offers depend on besides the stored outcomes.
struct TourOfferFacts {
  // The controller has an active tour.
  bool tourActive = false;
  // A user is signed in and the build offers onboarding.
  bool onboardingEnabled = false;
  // The site's EHR support of the tours is "supported" or "unknown".
  bool siteEhrSupportsTours = false;
  // Real (not practice) dictations that inserted a macro.
  std::int64_t macroDictations = 0;
  // The tour that runs, when one does.
  std::optional<Text> activeTourId{};
};

// "welcome" until it has ended once at its current version (an abort
// leaves no row), then "ehr_try" once where the site's EHR supports the
// tours; none otherwise, and none while nobody is signed in.
std::optional<Text> pendingAutoStartTour(TourProgressStore& progress, bool siteEhrSupportsTours);

// After five real macro dictations, once the welcome tour has ended and
// while the Autofill tour has no outcome; never during a tour.
bool flowTourDue(TourProgressStore& progress, const TourOfferFacts& facts);

// The scratchpad's tip for a new user: only once the welcome tour has
// ended at its current version, and never during a tour.
bool scratchpadTipAllowed(TourProgressStore& progress, bool tourActive);

// The two macro tours as one: completed when either is, else dismissed
// when either is.
std::optional<TourStatus> macroTourStatus(TourProgressStore& progress);
std::optional<TourStatus> guideStatus(TourProgressStore& progress, DareduzivGuide guide);

// The lesson a tour is taken as; none for a tour no lesson replays.
std::optional<DareduzivGuide> guideOfTour(TextView tourId);

// The guides of the tours the user has met (basics always), in the home
// card's order: basics, ehr, flow, macro.
std::vector<DareduzivGuide> availableGuides(TourProgressStore& progress, const TourOfferFacts& facts);
// Those not completed yet.
std::vector<DareduzivGuide> openGuides(TourProgressStore& progress, const TourOfferFacts& facts);
bool showGuidesCard(TourProgressStore& progress, const TourOfferFacts& facts);

// One row of the home screen's guides section.
struct HomeGuideRow {
  DareduzivGuide guide;
  std::optional<TourStatus> status;
  bool operator==(const HomeGuideRow&) const = default;
};
// The home screen's guides section: whether it shows, the open guides with
// their statuses, and whether its rows take a tap (not while a tour runs).
// While a completed lesson is taken again, its row stays in the section
// for as long as its tour runs: the section shows during a tour, and
// without that row a replay of the only lesson met would show it empty.
struct HomeGuidesSection {
  bool shown = false;
  bool enabled = true;
  std::vector<HomeGuideRow> rows;
  bool operator==(const HomeGuidesSection&) const = default;
};
HomeGuidesSection homeGuidesSection(TourProgressStore& progress, const TourOfferFacts& facts);
// A row's status: "Resume" once its tour was dismissed, "Not started"
// while it has no outcome, nothing once completed.
std::string_view guideStatusText(std::optional<TourStatus> status);

// Every lesson the account page's Setup tab offers to replay: basics,
// flow and macro, then ehr where the site's EHR supports the tours.
std::vector<DareduzivGuide> allGuides(bool siteEhrSupportsTours);

// A guide's title, description and icon (a code point of the Material
// Icons font the system installs).
struct GuideTexts {
  std::string_view title;
  std::string_view description;
  char32_t icon;
  // The home section's picture (one of the module's assets); empty: the
  // icon is drawn instead.
  std::string_view art;
};
GuideTexts guideTexts(DareduzivGuide guide);

struct GuideLaunchHooks {
  // The tour controller's start with its default options.
  std::function<void(TextView tourId)> startTour;
  // The main window goes to the route.
  std::function<void(TextView route)> navigate;
};

// A guide row's action. `macros`: the user's macro list, none while it
// loads; the macro guide then does nothing.
void startGuide(DareduzivGuide guide, const std::optional<std::vector<Macro>>& macros, const GuideLaunchHooks& hooks);

}  // namespace app
