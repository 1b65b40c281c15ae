// The onboarding milestones a dictated macro counts toward.
#include "app/dictation/macro_milestones.h"

#include <array>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/recording_milestones.h"
#include "app/tests/store/db/fakes/capturing_logger.h"

namespace app {
namespace {

// Three fields is the threshold. A dictation below it still shows both counters, at their present
// values, but writes nothing, so the store stays empty instead of gaining zeros.
TEST(MacroMilestonesTest, AMacroOfThreeFieldsCountsWhereItWasDictated) {
  struct Case {
    const char* name;
    MacroDictation dictation;
    // The starting value of both counters. In the pad row both start at 4: the general one goes to
    // 5, while the autofill one stays at 4 and is not shown. An in-app session neither counts nor
    // shows, even with five fields.
    std::int64_t before;
    std::vector<std::string> shown;
    std::map<std::string, std::int64_t> stored;
  };
  const std::array cases{
      Case{"two fields count nothing", {.fields = 2}, 0,
           {"macro_dictations=0", "ehr_autofill_macro_dictations=0"}, {}},
      Case{"three fields in the field", {.fields = 3}, 0,
           {"macro_dictations=1", "ehr_autofill_macro_dictations=1", "ehr autofill achieved"},
           {{"macro_dictations", 1}, {"ehr_autofill_macro_dictations", 1}}},
      Case{"into the scratchpad pad", {.fields = 4, .padTarget = true}, 4, {"macro_dictations=5"},
           {{"macro_dictations", 5}, {"ehr_autofill_macro_dictations", 4}}},
      Case{"an in-app session", {.fields = 5, .inAppSession = true}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    test::RecordingMilestones milestones;
    // With a start of 0 the keys are left out, so the first count also has to cope with missing
    // entries.
    if (c.before > 0) milestones.stored = {{kMacroDictationsMilestone, c.before}, {kEhrAutofillMilestone, c.before}};
    test::CapturingLogger logger;
    recordMacroMilestones(milestones, c.dictation, TaggedLogger(logger, "Dareduziv"));
    EXPECT_EQ(milestones.shown, c.shown) << c.name;
    EXPECT_EQ(milestones.stored, c.stored) << c.name;
    EXPECT_TRUE(logger.entries().empty()) << c.name;
  }
}

TEST(MacroMilestonesTest, AStoreFailureIsLoggedAndGoesNoFurther) {
  test::RecordingMilestones milestones;
  // The write fails inside the call, yet the call returns normally: a milestone must not disturb
  // the dictation it counts.
  milestones.failWrites = true;
  test::CapturingLogger logger;
  recordMacroMilestones(milestones, {.fields = 3}, TaggedLogger(logger, "Dareduziv"));
  ASSERT_EQ(logger.entries().size(), 1u);
  EXPECT_EQ(logger.entries()[0].level, test::LogEntry::Level::warning);
  EXPECT_EQ(logger.entries()[0].message, "Failed to record macro dictation milestone: milestone box closed");
  // Nothing is shown because the count has to be stored before it is displayed.
  EXPECT_TRUE(milestones.shown.empty());
}

}  // namespace
}  // namespace app
