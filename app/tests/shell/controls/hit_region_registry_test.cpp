/*
 * Checks that the registry lists its markers in the order of first registration and drops them
 * when they are removed or destroyed.
 */
#include "app/shell/controls/hit_region_registry.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(HitRegionRegistryTest, KeepsMarkersInRegistrationOrderUntilTheyGo) {
  app::HitRegionRegistry registry;
  auto first = std::make_unique<QQuickItem>();
  auto second = std::make_unique<QQuickItem>();
  registry.add(first.get());
  registry.add(second.get());
  // A repeated add neither duplicates the marker nor moves it to the end.
  registry.add(first.get());
  EXPECT_EQ(registry.regions(), (std::vector<QQuickItem*>{first.get(), second.get()}));
  EXPECT_FALSE(registry.reporting());

  first.reset();  // a marker destroyed without removing itself
  EXPECT_EQ(registry.regions(), std::vector<QQuickItem*>{second.get()});
  registry.remove(second.get());
  EXPECT_EQ(registry.count(), 0);
}

}  // namespace
