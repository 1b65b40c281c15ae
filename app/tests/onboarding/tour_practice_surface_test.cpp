// The practice surface the tour controller drives: the in-app target's
// practice flag, the carried text, and the demo macro lent to the
// dictation's macro list.
#include "app/onboarding/tour_practice_surface.h"

#include <gtest/gtest.h>

#include "app/injection/in_app_text_target.h"

namespace app {
namespace {

Macro userMacro(const char32_t* name, const char32_t* trigger) {
  return Macro({.id = 9, .name = name, .text = U"Lungs clear.", .audioTrigger = trigger});
}

TEST(TourPracticeSurfaceTest, TheDemoMacroJoinsTheListOnlyWhilePublishedAndNotTakenByTheUsersOwn) {
  const List<Macro> mine(std::vector<Macro>{userMacro(U"Normal exam", U"normal exam")});
  EXPECT_EQ(withDemoMacro(mine, false).size(), 1u);
  const List<Macro> lent = withDemoMacro(mine, true);
  ASSERT_EQ(lent.size(), 2u);
  EXPECT_EQ(lent[1]->name, U"Demo Exam");
  // The same trigger in another letter case, or as the name of a macro
  // without a trigger, keeps the user's macro alone.
  EXPECT_EQ(withDemoMacro(List<Macro>(std::vector<Macro>{userMacro(U"x", U"  INSERT demo exam ")}), true).size(), 1u);
  EXPECT_EQ(withDemoMacro(List<Macro>(std::vector<Macro>{userMacro(U"insert demo exam", U"")}), true).size(), 1u);
}

TEST(TourPracticeSurfaceTest, TheSurfaceSetsThePracticeFlagAndClearsTheCarriedText) {
  InAppTextTargetRegistry target([] { return true; });
  TourPracticeText text;
  text.set(U"Hello there");
  InAppTourPracticeSurface surface(target, text);
  surface.setInAppTargetEnabled(true);
  EXPECT_TRUE(target.enabled());
  surface.resetPracticeText();
  EXPECT_TRUE(text.text().empty());
  surface.publishDemoMacro(true);
  EXPECT_TRUE(surface.demoPublished());
}

}  // namespace
}  // namespace app
