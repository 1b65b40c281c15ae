// The edit-observation provider reads the signed-in account's flag at each
// read: the controller exists, in its first state, only while it is on.
#include "app/postedit/edit_observability.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace app {
namespace {

FeatureFlag flags(bool editObservability) {
  return FeatureFlag({.editObservabilityEnabled = editObservability});
}

TEST(EditObservabilityProvider, BuildsTheControllerOnlyWhileTheAccountsFlagIsOn) {
  struct Case {
    const char* name;
    std::optional<FeatureFlag> flags;
    bool built;
  };
  const std::array cases{Case{"nobody signed in", std::nullopt, false}, Case{"flag off", flags(false), false},
                         Case{"flag on", flags(true), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditObservabilityProvider provider([&] { return c.flags; });
    EditObservabilityController* controller = provider.read();
    ASSERT_EQ(controller != nullptr, c.built);
    if (controller == nullptr) continue;
    EXPECT_EQ(controller->state(), EditObservationState(EditObservationStateFields{}));
  }
}

TEST(EditObservabilityProvider, KeepsItsControllerAcrossReadsAndDropsItWhenTheFlagGoesOff) {
  std::optional<FeatureFlag> current = flags(true);
  EditObservabilityProvider provider([&] { return current; });
  EditObservabilityController* first = provider.read();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(provider.read(), first);
  current = flags(false);
  EXPECT_EQ(provider.read(), nullptr);
  // Without a source the flags are not known.
  EXPECT_EQ(EditObservabilityProvider({}).read(), nullptr);
}

}  // namespace
}  // namespace app
