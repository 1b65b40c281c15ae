/*
 * Runs a table of names through scratchpadAppearanceFromName: case and spaces must match exactly,
 * and a name that matches nothing, is empty or is absent gives solid.
 */
#include "app/overlay/scratchpad_appearance.h"

#include <array>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace {

using app::ScratchpadAppearance;

TEST(ScratchpadAppearanceTest, OnlyAnExactNameGivesItsMember) {
  struct Case {
    std::optional<std::string_view> name;
    ScratchpadAppearance expected;
  };
  const std::array cases = {
      Case{"solid", ScratchpadAppearance::solid}, Case{"light", ScratchpadAppearance::light},
      Case{"glass", ScratchpadAppearance::glass}, Case{"Glass", ScratchpadAppearance::solid},
      Case{"GLASS", ScratchpadAppearance::solid}, Case{" glass", ScratchpadAppearance::solid},
      Case{"", ScratchpadAppearance::solid},      Case{std::nullopt, ScratchpadAppearance::solid},
  };
  for (const Case& c : cases) {
    // An absent name gets a printable text of its own, which tells its failure from the empty
    // name's.
    EXPECT_EQ(app::scratchpadAppearanceFromName(c.name), c.expected) << c.name.value_or("<none>");
  }
}

}  // namespace
