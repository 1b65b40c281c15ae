/*
 * Feeds spoken phrases to a stateful list helper and checks the text it inserts. A start phrase
 * opens a list and returns its first marker, a continue phrase returns the next one, and an end
 * phrase returns a bare line break and closes the list. No value means the phrase is not a command
 * in the present state.
 */
#include "app/dictation/list_marker_commands.h"

#include <array>
#include <optional>

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(ListMarkerCommandsTest, Sequences) {
  struct Step {
    TextView said;
    // In the numbered row the count runs 1, 2, 3; after "end list" the same "next item" yields
    // nothing.
    std::optional<Text> inserts;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::array cases{
      Case{"numbered, spoken with a capital and a full stop",
           {{U"  Start numbered list.", U"\n1. "}, {U"next item", U"\n2. "}, {U"Next item!", U"\n3. "},
            {U"end list", U"\n"}, {U"next item", std::nullopt}}},
      Case{"continue word need not match the kind", {{U"insert bullet list", U"\n\u2022 "}, {U"next dash", U"\n\u2022 "}}},
      Case{"dash list", {{U"create dash list", U"\n- "}, {U"next bullet", U"\n- "}}},
      Case{"end with no list", {{U"end list", std::nullopt}}},
      Case{"continue with no list", {{U"next item", std::nullopt}}},
      Case{"a new start restarts the count",
           {{U"start numbered list", U"\n1. "}, {U"next item", U"\n2. "}, {U"insert number list", U"\n1. "}}},
      Case{"not a list command", {{U"start numbered list please", std::nullopt}, {U"", std::nullopt}}},
  };
  for (const auto& c : cases) {
    // A new object per case, since the open list and its count carry over from step to step.
    ListMarkerCommands commands;
    for (const auto& step : c.steps) EXPECT_EQ(commands.handle(step.said), step.inserts) << c.name;
  }
}

TEST(ListMarkerCommandsTest, ResetEndsTheList) {
  ListMarkerCommands commands;
  ASSERT_TRUE(commands.handle(U"start bullet list"));
  commands.reset();
  EXPECT_FALSE(commands.active());
  EXPECT_EQ(commands.handle(U"next item"), std::nullopt);
  // The count starts at 1 again after a reset.
  EXPECT_EQ(commands.handle(U"start numbered list"), Text(U"\n1. "));
}

}  // namespace
}  // namespace app
