/*
 * Feeds spoken phrases to TestModeListNormaliser and checks the text that each one inserts. The
 * normaliser carries its style and item count from phrase to phrase, so a case is a sequence run
 * in order on one object.
 */
#include "app/shell/test_mode/test_mode_list_normaliser.h"

#include <array>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(TestModeListNormaliserTest, Sequences) {
  struct Step {
    TextView said;
    // Empty means that the phrase is not a list command in the present state, which differs from a
    // command that inserts something.
    std::optional<Text> inserts;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // In the first case the count goes 1, 2, 3, the end inserts a bare line break, and the same
  // "next item" is then no command any more.
  const std::array cases{
      Case{"numbered, spoken with a capital and a full stop",
           {{U"  Start numbered list.", U"\n1. "}, {U"next item", U"\n2. "}, {U"Next item!", U"\n3. "},
            {U"end list", U"\n"}, {U"next item", std::nullopt}}},
      Case{"the next word need not match the style", {{U"insert bullet list", U"\n\u2022 "}, {U"next dash", U"\n\u2022 "}}},
      Case{"dash list", {{U"create dash list", U"\n- "}, {U"next bullet", U"\n- "}}},
      Case{"end with no list", {{U"end list", std::nullopt}}},
      Case{"next with no list", {{U"next item", std::nullopt}}},
      Case{"a new start restarts the count",
           {{U"start numbered list", U"\n1. "}, {U"next item", U"\n2. "}, {U"insert number list", U"\n1. "}}},
      Case{"not a list command", {{U"start numbered list please", std::nullopt}, {U"", std::nullopt}}},
  };
  for (const auto& c : cases) {
    // A new object for each case, so that no list stays open from the one before.
    TestModeListNormaliser lists;
    for (const auto& step : c.steps) EXPECT_EQ(lists.apply(step.said), step.inserts) << c.name;
  }
}

// A start sets the style and the first item; the end and the reset go back
// to no list, numbered, item 0.
TEST(TestModeListNormaliserTest, StyleAndItemUntilTheEndOrTheReset) {
  TestModeListNormaliser lists;
  EXPECT_FALSE(lists.active());
  EXPECT_EQ(lists.style(), TestModeListStyle::numbered);
  EXPECT_EQ(lists.counter(), 0);
  ASSERT_TRUE(lists.apply(U"start bullet list"));
  ASSERT_TRUE(lists.apply(U"next bullet"));
  EXPECT_TRUE(lists.active());
  EXPECT_EQ(lists.style(), TestModeListStyle::bullet);
  // The start is item 1 and the next bullet item 2: the count runs on even though bullets do not
  // show it.
  EXPECT_EQ(lists.counter(), 2);
  lists.reset();
  EXPECT_FALSE(lists.active());
  EXPECT_EQ(lists.style(), TestModeListStyle::numbered);
  EXPECT_EQ(lists.counter(), 0);
  // The reset must also stop "next" from being taken as a command.
  EXPECT_EQ(lists.apply(U"next item"), std::nullopt);
  ASSERT_TRUE(lists.apply(U"create dash list"));
  ASSERT_EQ(lists.apply(U"end list."), Text(U"\n"));
  EXPECT_EQ(lists.style(), TestModeListStyle::numbered);
  EXPECT_EQ(lists.counter(), 0);
}

}  // namespace
}  // namespace app
