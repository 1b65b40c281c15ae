#include "corvane/postedit/guard/command_spans.h"

#include <gtest/gtest.h>

namespace corvane::guard {
namespace {

std::vector<schemas::CommandSpan> command_at(std::int64_t offset, std::int64_t length) {
  schemas::CommandSpan span;
  span.offset = offset;
  span.length = length;
  return {span};
}

TEST(CommandSpans, SurfaceLineFeedAndColon) {
  // "Pain resolved." then a command-produced line break, then "Plan".
  const std::u32string target = U"Pain resolved.\nPlan";
  const auto newline = command_at(14, 1);
  EXPECT_FALSE(removes_command_surface(5, 15, U"improved.\n", target, newline));
  EXPECT_TRUE(removes_command_surface(5, 15, U"improved. ", target, newline));
  EXPECT_TRUE(newline_intersects_command_span(target, 5, 15, newline));
  EXPECT_FALSE(newline_intersects_command_span(target, 5, 14, newline));
  // Edits that only touch the span's edges are not tested against it.
  EXPECT_FALSE(removes_command_surface(5, 14, U"x", target, newline));
  EXPECT_FALSE(removes_command_surface(15, 19, U"x", target, newline));
  EXPECT_FALSE(removes_command_surface(5, 15, U"x", target, {}));
  EXPECT_FALSE(newline_intersects_command_span(target, 5, 15, {}));

  // An insertion strictly inside a two-character command output.
  const std::u32string numbered = U"x\n2. y";
  EXPECT_TRUE(removes_command_surface(3, 3, U"z", numbered, command_at(2, 2)));
  EXPECT_FALSE(removes_command_surface(3, 3, U"2.", numbered, command_at(2, 2)));

  // A carriage return is no command-produced line feed.
  EXPECT_FALSE(newline_intersects_command_span(U"a\rb", 0, 3, command_at(1, 1)));

  const std::u32string labelled = U"History: none";
  const auto colon = command_at(7, 1);
  EXPECT_TRUE(removes_command_produced_colon(labelled, 0, 8, U"History:", U"History", colon));
  EXPECT_FALSE(removes_command_produced_colon(labelled, 0, 8, U"History:", U"Hist: ory", colon));
  EXPECT_FALSE(removes_command_produced_colon(labelled, 0, 8, U"History:", U"History", command_at(0, 2)));
  EXPECT_FALSE(removes_command_produced_colon(labelled, 0, 8, U"History:", U"History", {}));
}

}  // namespace
}  // namespace corvane::guard
