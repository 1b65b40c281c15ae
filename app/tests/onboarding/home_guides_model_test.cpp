// The home screen's guides section over a real status store: its rows and
// statuses as the screen reads them, when it tells the screen of a change,
// and which taps start a lesson.
#include "app/onboarding/home_guides_model.h"

#include <QFileInfo>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/onboarding/tour_store_rig.h"

namespace app::test {
namespace {

// The model reads statuses from the store and facts through a callback. A test changes either one
// and calls refresh() to have the model look again.
class HomeGuidesModelTest : public ::testing::Test {
 protected:
  // The status goes in as its stored text, so the model's reading of that text is tested along
  // with the rest.
  void put(const char32_t* tourId, std::int64_t version, const char32_t* status) {
    TourProgressEntity row{.id = 0, .tarvikAccountId = 0, .tourId = tourId, .tourVersion = version, .status = status};
    rig.rows.put(row);
  }
  // Each row as "guide:status".
  std::vector<std::string> rows() const {
    // A row without a status comes out with nothing after the colon, as "basics:".
    std::vector<std::string> out;
    for (const QVariant& row : model.rows()) {
      const QVariantMap map = row.toMap();
      out.push_back((map["guide"].toString() + ":" + map["status"].toString()).toStdString());
    }
    return out;
  }

  // The rig takes this by reference and the model takes its progress from the rig, so the three
  // are declared in that order.
  NullUiInteractionRepository interactions;
  TourStoreRig rig{interactions};
  TourOfferFacts facts{.onboardingEnabled = true, .siteEhrSupportsTours = true};
  std::vector<std::string> started;
  // facts is read anew on each call, so assigning the field is enough to change what the model is
  // told.
  HomeGuidesModel model{HomeGuidesDeps{
      .progress = rig.progress,
      .facts = [this] { return facts; },
      .start = [this](DareduzivGuide guide) { started.emplace_back(memberName(guide)); },
  }};
};

// A dismissed tour gives its guide "Resume" and a completed one takes the guide off the list. With
// the welcome tour completed and create_macro dismissed, only "macro:Resume" is left. With no rows
// left the section is not shown. A completed welcome tour comes back without a status while it is
// the active tour, but not while another tour runs.
TEST_F(HomeGuidesModelTest, TheSectionListsTheOpenGuidesWithTheirStatuses) {
  // The table copies the fixture's facts when it is built, so the assignments in the loop do not
  // change the rows still to come.
  const struct {
    const char* name;
    std::vector<std::tuple<const char32_t*, std::int64_t, const char32_t*>> stored;
    TourOfferFacts facts;
    bool shown;
    std::vector<std::string> rows;
  } cases[] = {
      {"a new account", {}, facts, true, {"basics:Not started"}},
      {"the welcome tour dismissed", {{U"welcome", 2, U"dismissed"}}, facts, true, {"basics:Resume"}},
      {"the welcome tour completed, a macro tour dismissed",
       {{U"welcome", 2, U"completed"}, {U"create_macro", 1, U"dismissed"}},
       facts,
       true,
       {"macro:Resume"}},
      {"the EHR tour met where the site supports it",
       {{U"welcome", 2, U"completed"}, {U"ehr_try", 1, U"dismissed"}},
       facts,
       true,
       {"ehr:Resume"}},
      {"the EHR tour met where the site does not",
       {{U"welcome", 2, U"completed"}, {U"ehr_try", 1, U"dismissed"}},
       {.onboardingEnabled = true},
       false,
       {}},
      {"the Autofill tour due, never taken",
       {{U"welcome", 2, U"completed"}},
       {.onboardingEnabled = true, .macroDictations = 5},
       true,
       {"flow:Not started"}},
      {"the welcome tour completed", {{U"welcome", 2, U"completed"}}, facts, false, {}},
      {"the completed welcome tour taken again",
       {{U"welcome", 2, U"completed"}},
       {.tourActive = true, .onboardingEnabled = true, .activeTourId = Text(U"welcome")},
       true,
       {"basics:"}},
      {"another tour running over the completed welcome tour",
       {{U"welcome", 2, U"completed"}, {U"create_macro", 1, U"dismissed"}},
       {.tourActive = true, .onboardingEnabled = true, .activeTourId = Text(U"create_macro")},
       true,
       {"macro:Resume"}},
      {"onboarding off", {}, {}, false, {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Statuses of the case before would otherwise add guides to this one.
    rig.rows.removeAll();
    for (const auto& [id, version, status] : row.stored) put(id, version, status);
    facts = row.facts;
    // Called once the store and the facts both hold the new case, so the model never reads half of
    // each.
    model.refresh();
    EXPECT_EQ(model.shown(), row.shown);
    EXPECT_EQ(rows(), row.rows);
  }
}

TEST_F(HomeGuidesModelTest, ARowTapStartsItsGuideButNotWhileATourRunsNorForAGuideNotListed) {
  model.start(QStringLiteral("basics"));
  EXPECT_EQ(started, std::vector<std::string>{"basics"});
  // Not listed for a new account; not a guide at all.
  model.start(QStringLiteral("flow"));
  // "welcome" is the id of a tour; the guide that stands for it is called "basics".
  model.start(QStringLiteral("welcome"));
  EXPECT_EQ(started.size(), 1u);

  // The tour runs: the section stays, its rows disabled.
  int changes = 0;
  QObject::connect(&model, &HomeGuidesModel::changed, [&] { ++changes; });
  facts.tourActive = true;
  model.refresh();
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(model.shown());
  EXPECT_FALSE(model.enabled());
  // The guide is still listed, so it is the running tour that makes the tap count for nothing.
  model.start(QStringLiteral("basics"));
  EXPECT_EQ(started.size(), 1u);
  // A tap read against the facts of the moment, even before a change
  // reached the section.
  facts.tourActive = false;
  // No refresh() comes between the new facts and the tap, and enabled() below has to follow as
  // well.
  model.start(QStringLiteral("basics"));
  EXPECT_EQ(started.size(), 2u);
  EXPECT_TRUE(model.enabled());
  // Nothing changed: the screen is not told again.
  const int before = changes;
  // The count was taken after the last tap, so only a signal from this refresh could raise it.
  model.refresh();
  EXPECT_EQ(changes, before);
}

// A guide's art is a path below the shell folder of the source tree, so a picture renamed or
// removed fails here by name.
TEST_F(HomeGuidesModelTest, EachGuidesPictureIsAmongTheModulesAssetsAndTheEhrOneDrawsItsIcon) {
  for (const DareduzivGuide guide : allGuides(true)) {
    const GuideTexts texts = guideTexts(guide);
    SCOPED_TRACE(std::string(texts.title));
    if (guide == DareduzivGuide::ehr) {
      EXPECT_EQ(texts.art, "");
      // With an empty art the path below would name the shell folder itself, which isFile() does
      // not accept, so this guide skips that check.
      continue;
    }
    const std::string path = std::string(APP_SOURCE_DIR) + "/shell/" + std::string(texts.art);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path)).isFile()) << path;
  }
}

}  // namespace
}  // namespace app::test
