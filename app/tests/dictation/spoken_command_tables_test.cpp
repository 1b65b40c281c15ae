/*
 * Pins the spoken command tables: how many rows each group has, which form the triggers take and
 * what chosen rows do. Rows are read either by group or through all the lists together, and find()
 * looks a trigger up across those lists by exact match. It returns the first match, so it relies
 * on triggers being unique over all groups, which has a test of its own. An intended change to the
 * tables may need a matching change here.
 */
#include "app/dictation/spoken_command_tables.h"

#include <algorithm>
#include <array>
#include <set>

#include <gtest/gtest.h>

#include "app/store/records/text.h"
#include "base/unicode.h"

namespace app {
namespace {

using G = SpokenCommandGroup;

// Returns null for a trigger that no list holds; the Rows test asserts on that before it reads the
// row.
const SpokenCommandRow* find(std::u32string_view trigger) {
  for (const auto list : spokenCommandLists()) {
    for (const auto& row : list) {
      if (row.trigger == trigger) return &row;
    }
  }
  return nullptr;
}

TEST(SpokenCommandTablesTest, GroupSizes) {
  // The array is as long as there are groups. A group added without an entry here leaves a
  // zero-filled pair, which checks the group of value zero for a size of 0.
  const std::array<std::pair<G, std::size_t>, kSpokenCommandGroupCount> sizes{{
      {G::sentencePunctuation, 12}, {G::quotes, 13},   {G::brackets, 35},       {G::slashesAndDashes, 10},
      {G::operators, 10},           {G::currency, 6},  {G::symbols, 13},        {G::emoticons, 3},
      {G::editing, 44},             {G::linesAndFields, 13}, {G::flow, 9},      {G::assistant, 3},
      {G::scratchpad, 3},
  }};
  for (const auto& [group, size] : sizes) EXPECT_EQ(spokenCommands(group).size(), size) << static_cast<int>(group);
}

TEST(SpokenCommandTablesTest, TriggersAreLowerCaseAndUnique) {
  // One set serves all the lists, so a trigger repeated in another group is caught too: insert()
  // then returns false as its second value.
  std::set<std::u32string_view> seen;
  for (const auto list : spokenCommandLists()) {
    for (const auto& row : list) {
      EXPECT_EQ(base::unicode::to_lower(row.trigger), row.trigger);
      EXPECT_TRUE(seen.insert(row.trigger).second) << toUtf8(row.trigger);
    }
  }
}

TEST(SpokenCommandTablesTest, Rows) {
  struct Case {
    std::u32string_view trigger;
    VoiceCommandAction action;
    // std::nullopt and an empty text are different here: "delete that" has no replacement, "next
    // section" has an empty one.
    std::optional<std::u32string_view> replacement;
    bool actOnInterim, prefixSymbol, requiresDigitBefore, allowBetweenDigits, requiresDigitsAround, macroScoped;
  };
  using A = VoiceCommandAction;
  // Close neighbours can differ: "percent" needs a digit before it, "percent sign" does not; "open
  // paren" puts its space before the bracket, "close paren" after it.
  const std::array cases{
      Case{U"point", A::insertPunctuation, U".", false, false, false, true, true, false},
      Case{U"colon", A::insertPunctuation, U":", false, false, false, true, true, false},
      Case{U"over", A::insertPunctuation, U"/", false, false, false, false, true, false},
      Case{U"percent", A::insertPunctuation, U"%", false, false, true, false, false, false},
      Case{U"percent sign", A::insertPunctuation, U"%", false, false, false, false, false, false},
      Case{U"euros", A::insertPunctuation, U"\u20ac", false, true, true, false, false, false},
      Case{U"dollar", A::insertPunctuation, U"$", false, true, true, false, false, false},
      Case{U"open paren", A::insertPunctuation, U" (", false, false, false, false, false, false},
      Case{U"close paren", A::insertPunctuation, U") ", false, false, false, false, false, false},
      Case{U"backslash", A::insertPunctuation, U"\\", false, false, false, false, false, false},
      Case{U"apostrophe ess", A::insertPunctuation, U"'s", false, false, false, false, false, false},
      Case{U"delete that", A::deleteSelection, std::nullopt, true, false, false, false, false, false},
      Case{U"except all fields", A::acceptAllPlaceholders, std::nullopt, false, false, false, false, false, true},
      Case{U"next line", A::moveCaretNextLine, std::nullopt, false, false, false, false, false, false},
      Case{U"new paragraph", A::insertNewline, U"\n\n", false, false, false, false, false, false},
      Case{U"next section", A::pressTab, U"", true, false, false, false, false, false},
      Case{U"next field", A::insertTab, U"    ", true, false, false, false, false, false},
      Case{U"starflow", A::flowMode, std::nullopt, true, false, false, false, false, false},
      Case{U"stop auto fill", A::endFlow, std::nullopt, true, false, false, false, false, false},
      Case{U"smart update", A::contextualEditMode, std::nullopt, true, false, false, false, false, false},
      Case{U"close scratchpad", A::scratchpadClose, std::nullopt, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    const SpokenCommandRow* row = find(c.trigger);
    ASSERT_NE(row, nullptr) << toUtf8(c.trigger);
    EXPECT_EQ(row->action, c.action) << toUtf8(c.trigger);
    EXPECT_EQ(row->replacement, c.replacement) << toUtf8(c.trigger);
    // The flags are compared as two arrays, position by position, so both must list them in the
    // same order; a new flag has to be added to both.
    EXPECT_EQ((std::array{row->actOnInterim, row->prefixSymbol, row->requiresDigitBefore, row->allowBetweenDigits,
                          row->requiresDigitsAround, row->macroScoped}),
              (std::array{c.actOnInterim, c.prefixSymbol, c.requiresDigitBefore, c.allowBetweenDigits,
                          c.requiresDigitsAround, c.macroScoped}))
        << toUtf8(c.trigger);
  }
}

TEST(SpokenCommandTablesTest, WholeGroupsShareTheirFlags) {
  for (const auto& row : spokenCommands(G::currency)) {
    EXPECT_TRUE(row.prefixSymbol && row.requiresDigitBefore) << toUtf8(row.trigger);
  }
  // These groups must have no replacement at all; an empty text would fail the check as well.
  for (const auto group : {G::flow, G::assistant}) {
    for (const auto& row : spokenCommands(group)) {
      EXPECT_TRUE(row.actOnInterim) << toUtf8(row.trigger);
      EXPECT_FALSE(row.replacement) << toUtf8(row.trigger);
    }
  }
}

}  // namespace
}  // namespace app
