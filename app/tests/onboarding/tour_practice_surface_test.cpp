// The practice surface the tour controller drives: the in-app target's
// practice flag, the carried text, and the demo macro lent to the
// dictation's macro list.
#include "app/onboarding/tour_practice_surface.h"

#include <gtest/gtest.h>

#include "app/injection/in_app_text_target.h"
#include "app/macros/tour_demo_macro.h"

namespace app {
namespace {

TEST(TourPracticeSurfaceTest, TheSurfaceSetsThePracticeFlagClearsTheCarriedTextAndLendsTheDemoMacro) {
  InAppTextTargetRegistry target([] { return true; });
  TourPracticeText text;
  text.set(U"Hello there");
  TourDemoMacro lent;
  int heard = 0;
  lent.listen([&] { ++heard; });
  InAppTourPracticeSurface surface(target, text, &lent);
  surface.setInAppTargetEnabled(true);
  EXPECT_TRUE(target.enabled());
  surface.resetPracticeText();
  EXPECT_TRUE(text.text().empty());
  surface.publishDemoMacro(true);
  EXPECT_TRUE(surface.demoPublished());
  ASSERT_TRUE(lent.macro());
  EXPECT_EQ((*lent.macro())->name, U"Demo Exam");
  EXPECT_EQ((*lent.macro())->audioTrigger, U"insert Demo Exam");
  surface.publishDemoMacro(true);
  EXPECT_EQ(heard, 1) << "the same macro lent again is no change";
  surface.publishDemoMacro(false);
  EXPECT_FALSE(lent.macro());
  EXPECT_EQ(heard, 2);
}

}  // namespace
}  // namespace app
