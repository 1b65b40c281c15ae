/*
 * Checks what a changed placeholder definition does to the text around it and to the list of
 * placeholders. applyDefinitionEdit gets the text, the list, the placeholder as it was and its new
 * form, and returns a text, a list and whether the text changed. Two cases rewrite the display
 * text and follow the offsets; the parameterised rows are ones where the text must stay as it is
 * while the list still takes the new display text.
 */
#include "app/placeholders/definition_edit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

// "Side: {{[left or right]}} grade {{g}}": side at 6-25, g at 32-37.
const Text kText = U"Side: {{[left or right]}} grade {{g}}";

std::vector<EditorPlaceholder> definitions() {
  return {{.id = U"side", .start = 6, .end = 25, .displayText = U"{{[left or right]}}"},
          {.id = U"g", .start = 32, .end = 37, .displayText = U"{{g}}"}};
}

TEST(DefinitionEdit, ANewDisplayIsWrittenInPlaceAndLaterPlaceholdersMove) {
  const DefinitionEdit edit = applyDefinitionEdit(kText, definitions(), definitions()[0],
                                                  {.id = U"", .displayText = U"{{[left or right or both]}}"});
  EXPECT_TRUE(edit.textChanged);
  EXPECT_EQ(toUtf8(edit.text), "Side: {{[left or right or both]}} grade {{g}}");
  ASSERT_EQ(edit.definitions.size(), 2u);
  // The new form came with an empty id, yet the entry keeps "side". Its 27 characters end at 6 +
  // 27 = 33, 8 more than before, so g moves from 32-37 to 40-45.
  EXPECT_EQ(edit.definitions[0],
            (EditorPlaceholder{.id = U"side", .start = 6, .end = 33, .displayText = U"{{[left or right or both]}}"}));
  EXPECT_EQ(edit.definitions[1].start, 40);
  EXPECT_EQ(edit.definitions[1].end, 45);
}

TEST(DefinitionEdit, AnEarlierPlaceholderKeepsItsPlace) {
  const DefinitionEdit edit =
      applyDefinitionEdit(kText, definitions(), definitions()[1], {.id = U"", .displayText = U"{{grade}}"});
  EXPECT_EQ(toUtf8(edit.text), "Side: {{[left or right]}} grade {{grade}}");
  EXPECT_EQ(edit.definitions[0].start, 6);
  // The marker grows from 5 characters to 9, so its end goes from 37 to 41.
  EXPECT_EQ(edit.definitions[1].end, 41);
}

struct UntouchedRow {
  const char* name;
  EditorPlaceholder old;
  const char32_t* newDisplay;
};

class DefinitionEditLeavesTheText : public ::testing::TestWithParam<UntouchedRow> {};

TEST_P(DefinitionEditLeavesTheText, AndUpdatesTheListOnly) {
  const UntouchedRow& row = GetParam();
  std::vector<EditorPlaceholder> list = definitions();
  // List and old placeholder agree, so a wrong position is wrong in both and only the text can
  // show it.
  list[0] = row.old;
  const DefinitionEdit edit = applyDefinitionEdit(kText, list, row.old, {.id = U"", .displayText = row.newDisplay});
  EXPECT_FALSE(edit.textChanged);
  EXPECT_EQ(edit.text, kText);
  EXPECT_EQ(edit.definitions[0].displayText, Text(row.newDisplay));
  EXPECT_EQ(edit.definitions[0].start, row.old.start);
  EXPECT_EQ(edit.definitions[1].start, 32);
}

// The text is 37 characters long, so an end of 90 lies outside it. The range 18-37 fits and even
// has the marker's length of 19, but holds "ight]}} grade {{g}}", so neither bounds nor length is
// enough to allow a rewrite.
INSTANTIATE_TEST_SUITE_P(
    Rows, DefinitionEditLeavesTheText,
    ::testing::Values(
        // Only the description changed: the display text is the same.
        UntouchedRow{"SameDisplay", {.id = U"side", .start = 6, .end = 25, .displayText = U"{{[left or right]}}"},
                     U"{{[left or right]}}"},
        UntouchedRow{"NoKnownPosition", {.id = U"side", .displayText = U"{{[left or right]}}"}, U"{{side}}"},
        UntouchedRow{"EndBeyondTheText", {.id = U"side", .start = 30, .end = 90, .displayText = U"{{x}}"}, U"{{y}}"},
        // Stale positions: rewriting them would cut into "grade".
        UntouchedRow{"StalePositions", {.id = U"side", .start = 18, .end = 37, .displayText = U"{{[left or right]}}"},
                     U"{{side}}"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app
