// The feature flags a screen shows: all false without the account service,
// else the current value and every later one, until the view ends.
#include "app/account/auth/feature_flags_view.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/tests/account/signin/fakes/scripted_auth.h"

namespace app::test {
namespace {

TEST(FeatureFlagsView, BeforeTheAccountServiceEveryFlagIsFalse) {
  FeatureFlagsView view{nullptr};
  EXPECT_EQ(view.value(), FeatureFlag(FeatureFlagFields{}));
}

TEST(FeatureFlagsView, TheCurrentValueThenEveryPublishedOneUntilTheViewEnds) {
  ScriptedAuth auth;
  auth.flags = FeatureFlag({.mobileMicEnabled = true});
  int changes = 0;
  auto view = std::make_unique<FeatureFlagsView>(&auth, [&] { ++changes; });
  EXPECT_TRUE(view->value()->mobileMicEnabled);
  auth.publishFlags(FeatureFlag({.flowEnabled = true}));
  EXPECT_TRUE(view->value()->flowEnabled);
  EXPECT_FALSE(view->value()->mobileMicEnabled);
  EXPECT_EQ(changes, 1);
  view.reset();
  EXPECT_TRUE(auth.flagListeners.empty());
  auth.publishFlags(FeatureFlag({.developerEnabled = true}));
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace app::test
