/*
 * Checks the pure functions behind a dropdown: filtering rows, stepping the highlight, placing the
 * menu and scrolling a row into view. They get their whole state as arguments, so the tests are
 * mostly tables of inputs and expected results, with no window or event loop. Row numbers count
 * from zero, and -1 means that no row is highlighted.
 */
#include "app/shell/controls/app_dropdown_logic.h"

#include <array>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using app::DropdownFieldGeometry;
using app::DropdownMenuPlacement;

std::vector<app::AppDropdownItem> models() {
  return {{1, "Handheld One", {}, {}}, {2, "Handheld Two", {}, {}}, {3, "Desk Mic", {}, {}}, {4, "Headset", {}, {}}};
}

struct FilterCase {
  const char* search;
  QVariant value;
  std::vector<int> filtered;
  int highlighted;
};

TEST(AppDropdownRefilterTest, TrimsFoldsCaseAndHighlightsTheChosenRow) {
  const std::array cases = {
      FilterCase{"", QVariant(3), {0, 1, 2, 3}, 2},
      FilterCase{"", QVariant(), {0, 1, 2, 3}, 0},
      FilterCase{"", QVariant(99), {0, 1, 2, 3}, 0},  // a value no item has
      FilterCase{"  HANDHELD ", QVariant(2), {0, 1}, 1},
      FilterCase{"hand", QVariant(3), {0, 1}, 0},  // the chosen row is filtered out
      FilterCase{"set", QVariant(4), {3}, 0},
      FilterCase{"zzz", QVariant(1), {}, -1},
      FilterCase{"(.*)", QVariant(1), {}, -1},  // plain text, never a pattern
  };
  // The highlight is a position in the filtered list, not in the items. For "set" with value 4,
  // the item sits at index 3 of the full list but is the one match, so the highlight is 0. A value
  // that is not among the matches falls back to the first match, and no match gives -1.
  for (const FilterCase& c : cases) {
    const auto out = app::refilterDropdown(models(), c.value, QString::fromUtf8(c.search));
    EXPECT_EQ(out.filtered, c.filtered) << c.search;
    EXPECT_EQ(out.highlightedIndex, c.highlighted) << c.search;
  }
  EXPECT_EQ(app::refilterDropdown({}, QVariant(1), "").highlightedIndex, -1);
  EXPECT_TRUE(app::refilterDropdown(models(), QVariant(), QString(10000, u'x')).filtered.empty());
}

TEST(AppDropdownHighlightTest, StepsClampAndStartFromTheEnds) {
  struct Case {
    int from, count, step, to;
  };
  const std::array cases = {
      Case{-1, 4, +1, 0}, Case{-1, 4, -1, 3}, Case{0, 4, -1, 0}, Case{3, 4, +1, 3},
      Case{1, 4, +1, 2},  Case{2, 4, -1, 1},  Case{-1, 0, +1, -1},
  };
  // With no row highlighted, a step down enters at the first row and a step up at the last: -1
  // with 4 rows goes to 0 or 3. At either end a further step stays put instead of wrapping.
  for (const Case& c : cases) {
    EXPECT_EQ(app::moveDropdownHighlight(c.from, c.count, c.step), c.to) << c.from << " " << c.count << " " << c.step;
  }
}

struct PlaceCase {
  const char* name;
  int rows;
  bool searchable;
  std::optional<DropdownFieldGeometry> geometry;
  DropdownMenuPlacement expected;
};

TEST(AppDropdownPlaceMenuTest, ChoosesTheSideAndNeverExceedsTheSpaceOrTheCap) {
  const std::array cases = {
      // 3 rows: 3 x 40 + 6 = 126; below 720 - 100 - 48 - 12 = 560.
      PlaceCase{"fits below", 3, false, DropdownFieldGeometry{100, 48, 720}, {false, 126}},
      PlaceCase{"no layout yet", 3, true, std::nullopt, {false, 174}},
      PlaceCase{"empty list keeps one row", 0, false, DropdownFieldGeometry{100, 48, 720}, {false, 46}},
      PlaceCase{"capped at 320", 50, false, DropdownFieldGeometry{0, 48, 2000}, {false, 320}},
      // Near the bottom: below 720 - 640 - 48 - 12 = 20, above 628.
      PlaceCase{"opens upward", 5, false, DropdownFieldGeometry{640, 48, 720}, {true, 206}},
      // Neither side has room: the larger one bounds the height.
      PlaceCase{"squeezed to the space", 10, true, DropdownFieldGeometry{250, 48, 420}, {true, 238}},
      // A field taller than the window: both spaces are negative.
      PlaceCase{"never negative", 5, false, DropdownFieldGeometry{5, 48, 40}, {true, 0}},
  };
  for (const PlaceCase& c : cases) {
    // The 48 is the search box, added for a searchable menu: 3 rows give 126 + 48 = 174. In the
    // squeezed case 10 rows want 400 + 6 + 48 = 454, below has 420 - 250 - 48 - 12 = 110 and above
    // 250 - 12 = 238, so the menu opens upward at 238.
    EXPECT_EQ(app::placeDropdownMenu(c.rows, c.searchable, 48, 320, c.geometry), c.expected) << c.name;
  }
}

TEST(AppDropdownScrollTest, ScrollsOnlyWhenTheRowIsOutOfView) {
  EXPECT_EQ(app::dropdownScrollTarget(-1, 0, 200, 1000), std::nullopt);
  EXPECT_EQ(app::dropdownScrollTarget(2, 0, 200, 1000), std::nullopt);
  EXPECT_EQ(app::dropdownScrollTarget(10, 0, 200, 1000), 240.0);  // 400 + 40 - 200
  // Row 1 starts at 40, above a view that begins at 200, so its top edge becomes the offset.
  EXPECT_EQ(app::dropdownScrollTarget(1, 200, 200, 1000), 40.0);
  EXPECT_EQ(app::dropdownScrollTarget(30, 0, 200, 500), 500.0);  // clamped to the extent
}

}  // namespace
