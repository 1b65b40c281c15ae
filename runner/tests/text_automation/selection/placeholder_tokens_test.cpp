/*
 * Covers the pure text side of placeholder search, with no field involved. A scan turns text into
 * tokens with offsets, the ordering ranks those tokens around a selection, and the occurrence
 * index tells repeated tokens apart so that a text search can be led to the right one. The last
 * test pins the limits put on window sizes and pass counts.
 */
#include "runner/text_automation/selection/placeholder_tokens.h"

#include <gtest/gtest.h>

#include "base/utf.h"

namespace runner::text_automation {
namespace {

// Renders a token as text@start, such as '{{x}}@2', so one comparison covers content, position and
// order.
std::vector<std::string> tokenTexts(const std::vector<PlaceholderToken>& tokens) {
  std::vector<std::string> out;
  for (const PlaceholderToken& t : tokens) out.push_back(base::u32_to_utf8(t.token) + "@" + std::to_string(t.start));
  return out;
}

TEST(PlaceholderTokensTest, ScansCurlyAndBracketTokensSortedByStart) {
  std::vector<PlaceholderToken> tokens = ScanPlaceholderTokens(U"a {{x}} b [left/right] {{y}}");
  EXPECT_EQ(tokenTexts(tokens), (std::vector<std::string>{"{{x}}@2", "[left/right]@10", "{{y}}@23"}));
  EXPECT_EQ(tokens[0].end, 7);
  EXPECT_EQ(tokens[0].inner, U"x");
  EXPECT_EQ(tokens[1].inner, U"left/right");

  // Tokens may overlap: every opening bracket pairs with the next closing one, so the outer '['
  // ends at the first ']' and the inner token is listed as well. The extra brace below works the
  // same way, giving one token from 0 and one from 1.
  EXPECT_EQ(tokenTexts(ScanPlaceholderTokens(U"[a [b] c]")), (std::vector<std::string>{"[a [b]@0", "[b]@3"}));
  EXPECT_EQ(tokenTexts(ScanPlaceholderTokens(U"{{open only and ] stray")), std::vector<std::string>{});
  EXPECT_EQ(tokenTexts(ScanPlaceholderTokens(U"{{{x}}")), (std::vector<std::string>{"{{{x}}@0", "{{x}}@1"}));
}

TEST(PlaceholderTokensTest, CandidateOrderAroundTheSelection) {
  struct Case {
    const char* name;
    bool forward;
    int selection_start;
    int selection_end;
    std::vector<std::string> order;
  };
  // '{{x}}' at 2-7, '{{y}}' at 10-15.
  const std::vector<PlaceholderToken> tokens = ScanPlaceholderTokens(U"a {{x}} b {{y}}");
  // Tokens in the search direction come first and the rest follow as the wrap. A token starting
  // right at the caret counts as ahead. The selected token is left out altogether, which leaves
  // one candidate of two.
  const Case cases[] = {
      {"caret at 10, forward", true, 10, 10, {"{{y}}@10", "{{x}}@2"}},
      {"caret at 10, backward", false, 10, 10, {"{{x}}@2", "{{y}}@10"}},
      {"{{x}} selected, forward", true, 2, 7, {"{{y}}@10"}},
      {"{{x}} selected, backward wraps", false, 2, 7, {"{{y}}@10"}},
      {"caret at 0, backward", false, 0, 0, {"{{x}}@2", "{{y}}@10"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tokenTexts(OrderPlaceholderCandidates(tokens, c.forward, c.selection_start, c.selection_end)), c.order)
        << c.name;
  }
  // Going backward, the start decides: '[3]' at 8-11 surrounds the caret at 9 and still comes
  // first, then the others by falling start, and '[4]' by wrapping.
  std::vector<PlaceholderToken> several = ScanPlaceholderTokens(U"[1] [2] [3] [4]");
  EXPECT_EQ(tokenTexts(OrderPlaceholderCandidates(several, false, 9, 9)),
            (std::vector<std::string>{"[3]@8", "[2]@4", "[1]@0", "[4]@12"}));
}

TEST(PlaceholderTokensTest, RepeatedTokenIsFoundAsItsOccurrence) {
  std::vector<PlaceholderToken> tokens = ScanPlaceholderTokens(U"{{name}} {{date}} {{name}} {{name}}");
  ASSERT_EQ(tokens.size(), 4u);
  // Zero-based and counted among equal tokens only: '{{date}}' in between does not count, so the
  // third '{{name}}' has index 2.
  EXPECT_EQ(PlaceholderOccurrenceIndex(tokens, tokens[3]), 2);
  EXPECT_EQ(PlaceholderOccurrenceIndex(tokens, tokens[1]), 0);
}

TEST(PlaceholderTokensTest, WindowAndPassLimits) {
  struct Case {
    long long requested;
    int window;
  };
  // Zero and negative sizes switch a side off, while any positive size below 4096 is raised to it.
  // The value 1 << 40 must be clamped before it is narrowed to int, because its low 32 bits are
  // all zero.
  const Case cases[] = {{0, 0}, {-5, 0}, {1, 4096}, {100, 4096}, {4095, 4096}, {4096, 4096},
                        {9000, 9000}, {256000, 256000}, {300000, 256000}, {1LL << 40, 256000}};
  for (const Case& c : cases) EXPECT_EQ(ClampPlaceholderWindow(c.requested), c.window) << c.requested;
  EXPECT_EQ(ClampPlaceholderPasses(10), 6);
  EXPECT_EQ(ClampPlaceholderPasses(0), 1);
  EXPECT_EQ(ClampPlaceholderPasses(3), 3);
}

}  // namespace
}  // namespace runner::text_automation
