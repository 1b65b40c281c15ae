// The tour offers over a real status store: which tour opens by itself,
// when the Autofill tour is due, the guides listed and what choosing one
// does.
#include "app/onboarding/tour_offers.h"

#include <gtest/gtest.h>

#include "app/tests/onboarding/tour_store_rig.h"

namespace app::test {
namespace {

// The status is what the guide launch tells macros apart by; the name is the same for each.
Macro macroWithStatus(std::int64_t id, std::optional<Text> status) {
  return Macro(MacroFields{.id = id, .name = U"Knee exam", .dareduzivStatus = std::move(status)});
}

class TourOffersTest : public ::testing::Test {
 protected:
  // Writes the row straight into the box as text, going round the store's typed save, so a test
  // can store a status such as "paused" that is no TourStatus.
  void put(const char32_t* tourId, std::int64_t version, const char32_t* status) {
    TourProgressEntity row{.id = 0, .tarvikAccountId = 0, .tourId = tourId, .tourVersion = version, .status = status};
    rig.rows.put(row);
  }

  NullUiInteractionRepository interactions;
  // Built after interactions, which it is given, and before progress, which refers to the store
  // inside it.
  TourStoreRig rig{interactions};
  LocalTourProgressStore& progress = rig.progress;
};

// The welcome tour comes first and counts as ended only with a row for version 2. After that
// ehr_try is offered where the site supports it, until it has a row of its own. A row is enough
// here: "paused" cannot be read as a status, yet still ends the welcome tour.
TEST_F(TourOffersTest, TheAutoStartIsWelcomeUntilItEndedThenTheEhrTourOnce) {
  const struct {
    const char* name;
    // Each entry is tour id, version and status text, in the order put takes them.
    std::vector<std::tuple<const char32_t*, std::int64_t, const char32_t*>> stored;
    bool siteSupports;
    std::optional<Text> expected;
  } rows[] = {
      {"a new account", {}, true, Text(U"welcome")},
      {"welcome stored only for version 1", {{U"welcome", 1, U"completed"}}, true, Text(U"welcome")},
      {"welcome dismissed, the site supports the tours", {{U"welcome", 2, U"dismissed"}}, true, Text(U"ehr_try")},
      {"welcome dismissed, the site does not", {{U"welcome", 2, U"dismissed"}}, false, std::nullopt},
      {"welcome with an unreadable status still ended", {{U"welcome", 2, U"paused"}}, true, Text(U"ehr_try")},
      {"the EHR tour ended too", {{U"welcome", 2, U"completed"}, {U"ehr_try", 1, U"dismissed"}}, true, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The cases share one fixture, so rows from the previous case have to go first.
    rig.rows.removeAll();
    for (const auto& [id, version, status] : row.stored) put(id, version, status);
    EXPECT_EQ(pendingAutoStartTour(progress, row.siteSupports), row.expected);
  }
}

TEST_F(TourOffersTest, AnAbortedWelcomeIsOfferedAgainAndNobodySignedInGetsNone) {
  // An abort leaves no row: the next evaluation offers the tour again.
  EXPECT_EQ(pendingAutoStartTour(progress, true), Text(U"welcome"));
  // Asked twice with nothing stored between, to show that offering a tour does not itself count as
  // taking it.
  EXPECT_EQ(pendingAutoStartTour(progress, true), Text(U"welcome"));
  // With the same empty store, a new account would be offered the welcome tour; signed out, even
  // that is withheld.
  rig.signOut();
  EXPECT_EQ(pendingAutoStartTour(progress, true), std::nullopt);
  EXPECT_FALSE(flowTourDue(progress, TourOfferFacts{.onboardingEnabled = true, .macroDictations = 9}));
  EXPECT_FALSE(scratchpadTipAllowed(progress, false));
}

TEST_F(TourOffersTest, TheAutofillTourIsDueFromTheFifthMacroDictation) {
  // The base case in which each condition holds. The cases that are refused change one condition
  // at a time, so a failure points at the rule that broke: four dictations, for instance, is one
  // short.
  const TourOfferFacts due{.tourActive = false, .onboardingEnabled = true, .macroDictations = 5};
  const struct {
    const char* name;
    TourOfferFacts facts;
    bool welcomeEnded;
    // Null stores no flow row. Unlike the welcome tour, flow needs a readable status to count as
    // taken: "dismissed" stops the offer, while "paused" leaves it due.
    const char32_t* flowStatus;
    bool expected;
  } rows[] = {
      {"five, welcome ended, flow untaken", due, true, nullptr, true},
      {"four", {.onboardingEnabled = true, .macroDictations = 4}, true, nullptr, false},
      {"a tour is active", {.tourActive = true, .onboardingEnabled = true, .macroDictations = 5}, true, nullptr, false},
      {"onboarding off", {.macroDictations = 5}, true, nullptr, false},
      {"welcome not ended", due, false, nullptr, false},
      {"flow dismissed", due, true, U"dismissed", false},
      {"flow with an unreadable status", due, true, U"paused", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    rig.rows.removeAll();
    // Stored as dismissed because leaving the welcome tour early opens the way to this offer just
    // as finishing it does.
    if (row.welcomeEnded) put(U"welcome", 2, U"dismissed");
    if (row.flowStatus) put(U"flow", 1, row.flowStatus);
    EXPECT_EQ(flowTourDue(progress, row.facts), row.expected);
  }
}

TEST_F(TourOffersTest, TheScratchpadTipWaitsForTheWelcomeTourAndNoTourRunning) {
  const struct {
    const char* name;
    // Zero stores no row at all, 1 stores one that does not count, and 2 is the version the tip
    // waits for.
    std::int64_t welcomeVersion;
    bool tourActive;
    bool expected;
  } rows[] = {
      {"welcome ended, no tour", 2, false, true},
      {"welcome ended, a tour runs", 2, true, false},
      {"welcome stored only for version 1", 1, false, false},
      {"welcome never ended", 0, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    rig.rows.removeAll();
    if (row.welcomeVersion > 0) put(U"welcome", row.welcomeVersion, U"completed");
    EXPECT_EQ(scratchpadTipAllowed(progress, row.tourActive), row.expected);
  }
}

// A guide is available once its tour has a row or is due, with basics listed from the start, and
// ehr also needs the site's support. It stays open until completed, so a dismissed tour is still
// listed as open. For a new account that gives basics in both lists.
TEST_F(TourOffersTest, TheGuidesListTheToursTheUserHasMet) {
  using enum DareduzivGuide;
  const TourOfferFacts facts{.onboardingEnabled = true, .siteEhrSupportsTours = true};
  const struct {
    const char* name;
    std::vector<std::tuple<const char32_t*, std::int64_t, const char32_t*>> stored;
    TourOfferFacts facts;
    // The two macro tours share one status, in which completed outweighs dismissed: create_macro
    // dismissed with macro_placeholders completed gives completed, and the macro guide is no
    // longer open.
    std::optional<TourStatus> macroStatus;
    // Vectors compare in order, so this fixes the order of the card as well as its contents:
    // basics, ehr, flow, macro.
    std::vector<DareduzivGuide> available;
    std::vector<DareduzivGuide> open;
    // Not simply whether a guide is open. With basics completed and a tour running, the card shows
    // though nothing is open; with onboarding off it stays hidden though basics is open.
    bool card;
  } rows[] = {
      {"a new account", {}, facts, std::nullopt, {basics}, {basics}, true},
      {"one macro tour dismissed, the other completed",
       {{U"welcome", 2, U"completed"}, {U"create_macro", 1, U"dismissed"}, {U"macro_placeholders", 1, U"completed"}},
       facts,
       TourStatus::completed,
       {basics, macro},
       {},
       false},
      {"a macro tour dismissed", {{U"create_macro", 1, U"dismissed"}}, facts, TourStatus::dismissed,
       {basics, macro}, {basics, macro}, true},
      {"the EHR tour ended where the site supports it",
       {{U"welcome", 2, U"completed"}, {U"ehr_try", 1, U"dismissed"}}, facts, std::nullopt, {basics, ehr}, {ehr},
       true},
      {"the EHR tour ended where the site does not",
       {{U"welcome", 2, U"completed"}, {U"ehr_try", 1, U"completed"}},
       {.onboardingEnabled = true},
       std::nullopt,
       {basics},
       {},
       false},
      {"the Autofill tour due",
       {{U"welcome", 2, U"completed"}},
       {.onboardingEnabled = true, .macroDictations = 5},
       std::nullopt,
       {basics, flow},
       {flow},
       true},
      {"everything met, in the card's order",
       {{U"welcome", 2, U"completed"},
        {U"ehr_try", 1, U"completed"},
        {U"flow", 1, U"dismissed"},
        {U"create_macro", 1, U"completed"}},
       facts,
       TourStatus::completed,
       {basics, ehr, flow, macro},
       {flow},
       true},
      {"all completed, a tour running",
       {{U"welcome", 2, U"completed"}},
       {.tourActive = true, .onboardingEnabled = true},
       std::nullopt,
       {basics},
       {},
       true},
      {"onboarding off while a tour runs", {}, {.tourActive = true}, std::nullopt, {basics}, {basics}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    rig.rows.removeAll();
    for (const auto& [id, version, status] : row.stored) put(id, version, status);
    EXPECT_EQ(macroTourStatus(progress), row.macroStatus);
    // The macro guide has no tour of its own name, so its status has to match the combined one
    // checked above.
    EXPECT_EQ(guideStatus(progress, macro), row.macroStatus);
    // Flow gets in by either of two ways: five dictations with no row make it due, and a dismissed
    // row lists it without any dictations.
    EXPECT_EQ(availableGuides(progress, row.facts), row.available);
    EXPECT_EQ(openGuides(progress, row.facts), row.open);
    EXPECT_EQ(showGuidesCard(progress, row.facts), row.card);
  }
}

TEST_F(TourOffersTest, AGuideStartsItsTourAndGoesToItsRoute) {
  // A macro marked off_duplicate does not count as one in use, so this list is treated as if the
  // user had none and leads to creating one.
  const std::vector<Macro> offOnly{macroWithStatus(1, Text(U"off_duplicate"))};
  // The second macro is on, which is enough to choose the placeholders tour and the macro list
  // instead.
  const std::vector<Macro> one{macroWithStatus(1, Text(U"off_duplicate")), macroWithStatus(2, Text(U"on"))};
  const struct {
    const char* name;
    DareduzivGuide guide;
    // No value stands for a list still loading. The macro guide then does nothing, since it cannot
    // yet choose between its two tours; basics and ehr do not depend on the list and start
    // regardless.
    std::optional<std::vector<Macro>> macros;
    // Both hooks write to one list, so the order is checked too: the tour starts before the route
    // changes.
    std::vector<std::string> calls;
  } rows[] = {
      {"basics", DareduzivGuide::basics, std::nullopt, {"start welcome", "go /"}},
      {"ehr", DareduzivGuide::ehr, std::nullopt, {"start ehr_try", "go /"}},
      {"macro while the list loads", DareduzivGuide::macro, std::nullopt, {}},
      {"macro with a duplicate only", DareduzivGuide::macro, offOnly,
       {"start create_macro", "go /settings/macros/new"}},
      {"macro with one in use", DareduzivGuide::macro, one, {"start macro_placeholders", "go /settings/macros"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> calls;
    startGuide(row.guide, row.macros,
               GuideLaunchHooks{.startTour = [&](TextView id) { calls.push_back("start " + toUtf8(id)); },
                                .navigate = [&](TextView route) { calls.push_back("go " + toUtf8(route)); }});
    // Read straight after startGuide returns, so both hooks must have run within that call.
    EXPECT_EQ(calls, row.calls);
  }
}

TEST(AllGuidesTest, EveryLessonWithTheEhrOneOnlyWhereTheSiteSupportsTheTours) {
  using G = DareduzivGuide;
  EXPECT_EQ(allGuides(false), (std::vector<G>{G::basics, G::flow, G::macro}));
  // The EHR lesson is appended at the end here, whereas availableGuides puts it second.
  EXPECT_EQ(allGuides(true), (std::vector<G>{G::basics, G::flow, G::macro, G::ehr}));
  const struct {
    G guide;
    std::string_view title;
    char32_t icon;
  } rows[] = {{G::basics, "Dareduziv basics", 0xF1C9}, {G::flow, "Autofill", 0xE877}, {G::macro, "Macro", 0xE873},
              {G::ehr, "Try in your EHR", 0xF17E}};
  for (const auto& row : rows) {
    EXPECT_EQ(guideTexts(row.guide).title, row.title);
    // Icons are compared as single code points; the title is added to the message because a bare
    // number would not tell which guide failed.
    EXPECT_EQ(guideTexts(row.guide).icon, row.icon) << row.title;
    EXPECT_FALSE(guideTexts(row.guide).description.empty()) << row.title;
  }
  EXPECT_EQ(guideTexts(G::flow).description, "Fill multiple macro fields by speaking naturally.");
}

}  // namespace
}  // namespace app::test
