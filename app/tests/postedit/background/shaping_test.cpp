// The editable target a candidate's range becomes.
#include "app/postedit/background/shaping.h"

#include <gtest/gtest.h>

#include "app/postedit/background/counters.h"
#include "app/postedit/background/post_edit_log.h"

namespace app {
namespace {

class ShapingTest : public ::testing::Test {
 protected:
  PostEditCounters counters;
  std::vector<std::string> lines;
  PostEditLog log{.debugSink = [this](std::string_view line) { lines.emplace_back(line); }};
  std::vector<std::pair<std::int64_t, std::int64_t>> openTurns;

  std::optional<ShapedTarget> shape(const Text& text, std::int64_t start, std::int64_t end) {
    PostEditCandidate candidate;
    candidate.key = "k";
    candidate.start = start;
    candidate.end = end;
    const FocusedTextInfo read({.text = text, .isTextField = true});
    return shapeTarget({counters, log, openTurns}, read, candidate);
  }
  Text target(const Text& text, const ShapedTarget& shaped) {
    return text.substr(static_cast<std::size_t>(shaped.localStart),
                       static_cast<std::size_t>(shaped.localEnd - shaped.localStart));
  }
};

TEST_F(ShapingTest, EdgesMoveToWordBoundariesAtMostTwentyCharacters) {
  const Text text = U"The patient has a heart murmur and no other complaints today at all.";
  const auto inWord = shape(text, 20, static_cast<std::int64_t>(text.size()));  // two letters into "heart"
  ASSERT_TRUE(inWord);
  EXPECT_EQ(inWord->localStart, 18);
  EXPECT_NE(lines.front().find("Extended rangeStart backward to word boundary: 20 -> 18"), std::string::npos);

  const Text token = U"x " + Text(30, U'a') + U" tail of the text that is long enough to stay big";
  const auto deep = shape(token, 2 + 21, static_cast<std::int64_t>(token.size()));
  ASSERT_TRUE(deep);
  // Twenty back, then hardened to the word start.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Extended rangeStart backward to word boundary: 23 -> 3"),
            lines.end());
  EXPECT_EQ(deep->localStart, 2);
  EXPECT_TRUE(deep->reasons.contains("start_inside_word"));
}

TEST_F(ShapingTest, ANumberedLineUnderASectionLabelPullsTheStartToTheLabel) {
  const Text text = U"Medications:\n3. Metoprolol 25 mg daily and aspirin 81 mg at night with food.";
  const std::int64_t body = 13 + 10;
  const auto shaped = shape(text, body, static_cast<std::int64_t>(text.size()));
  ASSERT_TRUE(shaped);
  EXPECT_EQ(shaped->localStart, 0);

  const Text plain = U"Notes here\n3. Metoprolol 25 mg daily and aspirin 81 mg at night with food.";
  const auto underNotes = shape(plain, 11 + 10, static_cast<std::int64_t>(plain.size()));
  ASSERT_TRUE(underNotes);
  EXPECT_EQ(underNotes->localStart, 11);
}

TEST_F(ShapingTest, TheEndIsClampedToSealedTextOrTheTargetWaits) {
  // Sealed: 47 or 48 characters before the open turn.
  for (const auto& [sealed, clamped] : {std::pair{47, false}, std::pair{48, true}}) {
    SCOPED_TRACE(sealed);
    counters = PostEditCounters();
    const Text text = Text(static_cast<std::size_t>(sealed - 1), U'w') + U". open turn words here";
    openTurns = {{sealed + 1, static_cast<std::int64_t>(text.size())}};
    const auto shaped = shape(text, 0, static_cast<std::int64_t>(text.size()));
    EXPECT_EQ(shaped.has_value(), clamped);
    EXPECT_EQ(counters.get(clamped ? "clamped_to_sealed" : "deferred_clamp_too_small"), 1);
    if (shaped) {
      EXPECT_EQ(shaped->localEnd, sealed + 1);
      EXPECT_TRUE(shaped->widened);
    }
  }
  openTurns = {{0, 10}};
  EXPECT_FALSE(shape(U"inside an open turn text", 2, 20));
  EXPECT_EQ(counters.get("deferred_open_turn"), 1);
  // A limit between two letters.
  const Text words = Text(60, U'a') + U"bcdef";
  openTurns = {{62, 65}};
  EXPECT_FALSE(shape(words, 0, 65));
  EXPECT_NE(lines.back().find("leaves a split word"), std::string::npos);
}

TEST_F(ShapingTest, ShortAndMidConstructTargetsWiden) {
  const Text text = U"No chest pain reported by the patient today\n\nand a murmur was heard today at the apex.";
  const std::int64_t start = static_cast<std::int64_t>(text.find(U"and a murmur"));
  const auto shaped = shape(text, start, start + 12);
  ASSERT_TRUE(shaped);
  EXPECT_TRUE(shaped->small);
  EXPECT_TRUE(shaped->midConstruct);
  EXPECT_EQ(shaped->localStart, start);  // the paragraph break stops the start
  EXPECT_GT(shaped->localEnd, start + 12);
  EXPECT_TRUE(shaped->reasons.contains("small_target_floor"));
  EXPECT_EQ(counters.get("span_widened"), 1);
}

TEST(ShapingPredicatesTest, PunctuationSensitiveTargets) {
  const auto sensitive = [](const Text& text) {
    return isPunctuationSensitive(text, 0, static_cast<std::int64_t>(text.size()));
  };
  EXPECT_TRUE(sensitive(U"the Ejection Fraction is normal"));
  EXPECT_TRUE(sensitive(U"stable; improving"));
  EXPECT_TRUE(sensitive(U"dose 2. 5 mg"));
  EXPECT_FALSE(sensitive(U"the patient is stable"));
  EXPECT_TRUE(isSectionLabel(U"Medications:"));
  EXPECT_FALSE(isSectionLabel(U"one two three four five six seven:"));
  EXPECT_FALSE(isSectionLabel(U"Plan (draft):"));
}

}  // namespace
}  // namespace app
