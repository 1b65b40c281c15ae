// The tour anchors' registry and the macro tours offered by themselves
// when a macro screen opens.
#include "app/onboarding/tour_anchors.h"

#include <gtest/gtest.h>

#include "app/onboarding/macro_tour_offers.h"
#include "app/tests/onboarding/tour_store_rig.h"

namespace app::test {
namespace {

// Every anchor of the fixture measures as this rectangle, so a key that finds its element returns
// exactly these numbers.
constexpr TourRect kElement{.left = 10, .top = 20, .right = 130, .bottom = 52};

// The frames of a window: callbacks asked for during one frame run after it.
struct Frames {
  void after(std::function<void()> callback) { queued.push_back(std::move(callback)); }
  void run() {
    std::vector<std::function<void()>> now;
    // The queue is emptied before the callbacks run. One that asks for another frame then waits
    // for the next run(), and the list being walked never changes under the loop.
    now.swap(queued);
    for (auto& callback : now) callback();
  }
  std::vector<std::function<void()>> queued;
};

class TourAnchorTest : public ::testing::Test {
 protected:
  // Anchors built from these deps share the fixture's registry, frame queue and rebuild counter.
  // The callbacks capture the fixture, so an anchor must not outlive it.
  TourAnchorDeps deps(const char32_t* id) {
    return TourAnchorDeps{.registry = registry,
                          .anchorId = id,
                          .afterFrame = [this](std::function<void()> callback) { frames.after(std::move(callback)); },
                          .requestRebuild = [this] { ++rebuilds; },
                          .measureChild = [] { return std::optional<TourRect>(kElement); }};
  }

  WalkthroughAnchorRegistry registry;
  Frames frames;
  int rebuilds = 0;
};

TEST_F(TourAnchorTest, AnAnchorEntersTheRegistryOneFrameAfterATourStarts) {
  TourAnchorState anchor(deps(U"play_button"));
  AnchorKey& key = registry.keyFor(U"play_button");
  EXPECT_EQ(key.label(), "walkthrough_play_button");

  // build() returns whether the element carries its key in this build. Outside a tour it does not,
  // and no frame is asked for.
  EXPECT_FALSE(anchor.build(false, std::nullopt));
  EXPECT_TRUE(frames.queued.empty()) << "no tour, nothing to publish";

  EXPECT_FALSE(anchor.build(true, std::nullopt)) << "the first build during a tour has no key";
  EXPECT_FALSE(anchor.build(true, std::nullopt));
  EXPECT_EQ(frames.queued.size(), 1u) << "one frame callback at a time";
  // While the frame is pending the key finds no element and the revision has not moved, so a
  // listener has nothing to react to yet.
  EXPECT_EQ(key.measure(), std::nullopt);
  EXPECT_EQ(registry.revision(), 0);

  int heard = 0;
  registry.listen([&] { ++heard; });
  // The frame callback raises the revision, which tells the listener, and asks for a rebuild. Only
  // that next build attaches the key and makes the element measurable.
  frames.run();
  EXPECT_EQ(rebuilds, 1);
  EXPECT_EQ(registry.revision(), 1);
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(anchor.build(true, std::nullopt));
  EXPECT_EQ(key.measure(), kElement);
  EXPECT_EQ(&registry.keyFor(U"play_button"), &key) << "one key per id for the registry's life";

  // The tour ends: the key no longer finds the element.
  EXPECT_FALSE(anchor.build(false, std::nullopt));
  EXPECT_FALSE(key.held());
}

TEST_F(TourAnchorTest, ACoveredPageHidesItsAnchorUntilItIsBackOnTop) {
  const struct {
    const char* name;
    AnchorRoute route;
    bool covered;
  } rows[] = {
      {"on top", {.current = true, .active = true, .animationDismissed = false}, false},
      {"under another page", {.current = false, .active = true, .animationDismissed = false}, true},
      {"leaving", {.current = false, .active = false, .animationDismissed = true}, true},
      {"under a page that finished closing", {.current = false, .active = true, .animationDismissed = true}, false},
  };
  // A route that is current is not covered here. Of the three rows that are not current, only the
  // one that is still active with its animation dismissed counts as uncovered; the other two hide
  // their anchor.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(routeCovered(row.route), row.covered);
  }
  // An anchor with no route counts as uncovered, which is why the other tests can pass
  // std::nullopt and still get a key.
  EXPECT_FALSE(routeCovered(std::nullopt));

  TourAnchorState anchor(deps(U"mic_selector"));
  // A default AnchorRoute counts as uncovered, so this anchor publishes after one frame just as it
  // would without a route.
  anchor.build(true, AnchorRoute{});
  frames.run();
  ASSERT_TRUE(anchor.build(true, AnchorRoute{}));
  // Hiding takes effect in the same build, with no frame to wait for, so a covered element cannot
  // be measured any longer.
  EXPECT_FALSE(anchor.build(true, AnchorRoute{.current = false, .animationDismissed = false}));
  EXPECT_FALSE(registry.keyFor(U"mic_selector").held());
  // Back on top: one frame late again, one more revision.
  EXPECT_FALSE(anchor.build(true, AnchorRoute{}));
  frames.run();
  EXPECT_TRUE(anchor.build(true, AnchorRoute{}));
  // One revision for each time the anchor was published. Hiding it in between added none.
  EXPECT_EQ(registry.revision(), 2);
}

TEST_F(TourAnchorTest, AnAnchorGoneBeforeItsFrameOnlyRaisesTheRevision) {
  {
    TourAnchorState anchor(deps(U"macro_content"));
    anchor.build(true, std::nullopt);
  }
  // The queued callback outlives the anchor that asked for it, so it must not use that anchor: it
  // raises the revision but requests no rebuild and attaches no key.
  frames.run();
  EXPECT_EQ(rebuilds, 0);
  EXPECT_EQ(registry.revision(), 1);
  EXPECT_FALSE(registry.keyFor(U"macro_content").held());
}

TEST(VisibleAnchorRectTest, AnAnchorInAScrollAreaIsTheShownPartElseWhole) {
  const TourRect area{.left = 0, .top = 100, .right = 400, .bottom = 300};
  const struct {
    const char* name;
    TourRect element;
    std::optional<TourRect> area;
    TourRect measured;
  } rows[] = {
      {"outside any scroll area", {10, 50, 110, 150}, std::nullopt, {10, 50, 110, 150}},
      {"wholly shown", {10, 120, 110, 180}, area, {10, 120, 110, 180}},
      {"half under the area's top", {10, 50, 110, 150}, area, {10, 100, 110, 150}},
      {"scrolled out", {10, 320, 110, 380}, area, {10, 320, 110, 380}},
      {"touching the edge only", {10, 300, 110, 340}, area, {10, 300, 110, 340}},
  };
  // The half-hidden element spans 50 to 150 and the area starts at 100, so 100 to 150 is left. An
  // element without any overlap keeps its full rectangle. One whose top of 300 equals the area's
  // bottom shares only an edge, which counts as no overlap.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(visibleAnchorRect(row.element, row.area), row.measured);
  }
}

class MacroTourOffersTest : public ::testing::Test {
 protected:
  static Macro macro(std::optional<Text> status) {
    return Macro(MacroFields{.id = 3, .name = U"Knee exam", .dareduzivStatus = std::move(status)});
  }
  // Stores the status text as given, so a test can also store one that the progress code does not
  // recognise.
  void put(const char32_t* tourId, const char32_t* status) {
    TourProgressEntity row{.id = 0, .tarvikAccountId = 0, .tourId = tourId, .tourVersion = 1, .status = status};
    rig.rows.put(row);
  }

  NullUiInteractionRepository interactions;
  TourStoreRig rig{interactions};
  // An empty macro list means the user has none, while leaving the list out means it is still
  // loading. The two give different offers.
  MacroTourOfferFacts facts{
      .onboardingEnabled = true, .tourActive = false, .signedInUserId = 41, .macros = std::vector<Macro>{}};
  std::vector<std::string> started;
  // Declared after the rig because its initializer uses the rig's members. The facts are read
  // again on each call, so a test can change them between calls.
  MacroTourOffers offers{MacroTourOfferDeps{
      .progress = rig.progress,
      .milestones = rig.milestones,
      .clock = rig.clock,
      .facts = [this] { return facts; },
      .startTour = [this](TextView id, bool userInitiated, bool runHealthCheck) {
        // Both flags become part of the recorded text, so comparing it also checks that a tour was
        // started as an offer and with its health check.
        started.push_back(toUtf8(id) + (userInitiated ? " by the user" : " offered") +
                          (runHealthCheck ? "" : " without the check"));
      }}};
};

TEST_F(MacroTourOffersTest, NoMacroTourOnTheFirstDayOfUse) {
  rig.clock.setLocal(2025, 3, 1, 8);
  EXPECT_FALSE(offers.macroTourDue(facts));
  EXPECT_EQ(rig.milestones.getValue("first_seen_day"), 20250301) << "asking records the first-seen day";
  // The rule goes by calendar day and not by elapsed time. 23:00 on the first day is still too
  // early, while midnight, 16 hours after the first ask at 8:00, is late enough.
  rig.clock.setLocal(2025, 3, 1, 23);
  EXPECT_EQ(offers.macroTourToOffer(), std::nullopt);
  rig.clock.setLocal(2025, 3, 2, 0);
  EXPECT_TRUE(offers.macroTourDue(facts));
}

TEST_F(MacroTourOffersTest, TheOfferFitsTheUsersMacrosAndItsSurface) {
  using enum MacroTourSurface;
  // An earlier first-seen day keeps the first-day rule from holding back the offers in the rows
  // below.
  rig.milestones.setMilestone("first_seen_day", 20250210);
  const std::vector<Macro> offOnly{macro(Text(U"off_duplicate"))};
  const std::vector<Macro> inUse{macro(Text(U"on"))};
  const struct {
    const char* name;
    MacroTourOfferFacts facts;
    const char32_t* takenTour;
    const char32_t* takenStatus;
    std::optional<Text> offered;
    MacroTourSurface surface;
  } rows[] = {
      {"no macros", facts, nullptr, nullptr, Text(U"create_macro"), editor},
      {"a duplicate only counts as none", {.onboardingEnabled = true, .signedInUserId = 41, .macros = offOnly},
       nullptr, nullptr, Text(U"create_macro"), editor},
      {"a macro in use", {.onboardingEnabled = true, .signedInUserId = 41, .macros = inUse}, nullptr, nullptr,
       Text(U"macro_placeholders"), library},
      {"create_macro dismissed", facts, U"create_macro", U"dismissed", std::nullopt, editor},
      {"macro_placeholders completed", facts, U"macro_placeholders", U"completed", std::nullopt, editor},
      {"an unreadable outcome does not count", facts, U"create_macro", U"paused", Text(U"create_macro"), editor},
      {"the list still loading", {.onboardingEnabled = true, .signedInUserId = 41}, nullptr, nullptr, std::nullopt,
       editor},
      {"a tour running", {.onboardingEnabled = true, .tourActive = true, .signedInUserId = 41, .macros = inUse},
       nullptr, nullptr, std::nullopt, library},
      {"onboarding off", {.signedInUserId = 41, .macros = inUse}, nullptr, nullptr, std::nullopt, library},
      {"no user known", {.onboardingEnabled = true, .macros = inUse}, nullptr, nullptr, std::nullopt, library},
  };
  // Taking either tour ends both offers: with macro_placeholders completed, a user without macros
  // is no longer offered create_macro. The rows hold their own copies of the facts, so assigning
  // the member inside the loop does not alter later rows.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Progress left over from the row before would suppress this row's offer.
    rig.rows.removeAll();
    if (row.takenTour) put(row.takenTour, row.takenStatus);
    facts = row.facts;
    started.clear();
    const std::optional<WalkthroughTour> offered = offers.macroTourToOffer();
    EXPECT_EQ(offered ? std::optional<Text>((*offered)->id) : std::nullopt, row.offered);
    const MacroTourSurface other = row.surface == editor ? library : editor;
    EXPECT_EQ(offers.macroTourForSurface(other), std::nullopt);
    // Asking for the wrong surface first must start nothing. The single expected entry can then
    // only come from the call for the row's own surface.
    offers.startMacroTourFor(other);
    offers.startMacroTourFor(row.surface);
    const std::vector<std::string> expected =
        row.offered ? std::vector<std::string>{toUtf8(*row.offered) + " offered"} : std::vector<std::string>{};
    EXPECT_EQ(started, expected);
  }
}

}  // namespace
}  // namespace app::test
