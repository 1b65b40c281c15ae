/*
 * Runs pairs of old and new text through three checks on measurement units: one lost, one gained,
 * and a decimal repaired after a unit had split it. Each pair goes through all three, so a row
 * also shows which checks must stay quiet.
 */
#include "corvane/postedit/guard/unit_guards.h"

#include <gtest/gtest.h>

#include <array>

namespace corvane::guard {
namespace {

TEST(UnitGuards, AddedRemovedAndRepaired) {
  struct Case {
    std::u32string old_text, new_text;
    bool drops, adds, repair;
  };
  // Spacing counts for the add check but not for the drop check, so "5 cm" to "5cm" adds without
  // dropping. "15 cm" to "25 cm" does neither, since the digit beside the unit stays 5.
  const std::array<Case, 15> cases{{
      {U"4 lb.7 kg", U"4.7 kg", true, false, true},
      {U"4 lb.7 kg", U"4.8 kg", true, true, false},
      {U"5 cm", U"5cm", false, true, false},
      {U"5cm", U"5 cm", false, true, false},
      {U"5 cm", U"5", true, false, false},
      {U"3 ft", U"3 feet", true, false, false},
      {U"5 cm", U"5 CM", true, true, false},
      {U"2 lbs", U"2 lb", false, true, false},
      {U"50%", U"50", false, false, false},
      {U"50", U"50%", false, true, false},
      {U"38\u00b0C", U"38", true, false, false},
      {U"38\u00b0", U"38", false, false, false},
      {U"15 cm", U"25 cm", false, false, false},
      {U"10 mg", U"10 mg.", false, false, false},
      {U"cm 2", U"cm2", false, false, false},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(drops_measurement_unit(c.old_text, c.new_text), c.drops) << "drops";
    EXPECT_EQ(adds_measurement_unit(c.old_text, c.new_text), c.adds) << "adds";
    EXPECT_EQ(is_corrupted_decimal_unit_repair(c.old_text, c.new_text), c.repair) << "repair";
  }
  EXPECT_EQ(measurement_unit_lenient_tokens(U"2 lbs and 5 cm"), (std::set<std::u32string>{U"2lb", U"5cm"}));
}

}  // namespace
}  // namespace corvane::guard
