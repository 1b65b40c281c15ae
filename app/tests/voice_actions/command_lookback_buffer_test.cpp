#include "app/voice_actions/matching/command_lookback_buffer.h"

#include <gtest/gtest.h>

namespace app {
namespace {

// A buffer holding `held` from an earlier commit.
CommandLookbackBuffer holding(const Text& held) {
  CommandLookbackBuffer buffer;
  buffer.joinWithHeld(held);
  buffer.recordTail(held);
  return buffer;
}

TEST(CommandLookbackBufferTest, JoinsTheHeldWordsInFrontOfTheCommit) {
  CommandLookbackBuffer buffer = holding(U"please select the");
  const CommandLookbackText joined = buffer.joinWithHeld(U"left kidney through the end");
  EXPECT_EQ(joined.joined, U"please select the left kidney through the end");
  EXPECT_EQ(joined.boundary, 18u);
  EXPECT_EQ(joined.held, U"please select the");

  const auto mapped = mapLookbackMatch(joined, joined.joined, 7, 30);
  ASSERT_TRUE(mapped);
  EXPECT_TRUE(mapped->crossChunk);
  EXPECT_EQ(mapped->lookbackConsumed, 11);
  EXPECT_EQ(mapped->lookbackText, U"select the ");
  EXPECT_EQ(mapped->textBefore, U"");
}

TEST(CommandLookbackBufferTest, CommitStartingWithASpaceIsJoinedWithoutAnother) {
  CommandLookbackBuffer buffer = holding(U"go to");
  const CommandLookbackText joined = buffer.joinWithHeld(U" the end");
  EXPECT_EQ(joined.joined, U"go to the end");
  EXPECT_EQ(joined.boundary, 5u);
}

TEST(CommandLookbackBufferTest, HoldsOnlyTheLastTwelveWords) {
  CommandLookbackBuffer buffer;
  const Text commit = U"w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20";
  buffer.joinWithHeld(commit);
  buffer.recordTail(commit);
  EXPECT_EQ(buffer.heldText(), U"w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20");
}

TEST(CommandLookbackBufferTest, RecordingRules) {
  struct Case {
    const char* name;
    std::optional<Text> textOverride;
    std::int64_t consumed;
    const char32_t* held;
  };
  for (const auto& c : {Case{"EmptyAfterAConsumingCommand", Text{}, 4, U""},
                        Case{"EmptyOverride", Text{}, 0, U""},
                        Case{"Override", Text{U" after it "}, 0, U"after it"},
                        Case{"CommitItself", std::nullopt, 0, U"new words"}}) {
    CommandLookbackBuffer buffer = holding(U"old words");
    buffer.joinWithHeld(U"new words");
    buffer.recordTail(U"new words", c.textOverride, c.consumed);
    EXPECT_EQ(buffer.heldText(), c.held) << c.name;
  }
}

TEST(CommandLookbackBufferTest, OnlyTheFirstRecordOfACommitCounts) {
  CommandLookbackBuffer buffer = holding(U"old words");
  buffer.joinWithHeld(U"first");
  buffer.recordTail(U"first");
  buffer.recordTail(U"second");
  EXPECT_EQ(buffer.heldText(), U"first");
}

TEST(CommandLookbackBufferTest, NothingIsRecordedBeforeTheFirstJoinOrAfterAReset) {
  CommandLookbackBuffer buffer;
  buffer.recordTail(U"never held");
  EXPECT_EQ(buffer.heldText(), U"");
  buffer = holding(U"held words");
  buffer.reset();
  EXPECT_EQ(buffer.heldText(), U"");
  buffer.recordTail(U"still nothing");
  EXPECT_EQ(buffer.heldText(), U"");
}

TEST(CommandLookbackBufferTest, EmptyAndBlankCommits) {
  CommandLookbackBuffer buffer = holding(U"held");
  EXPECT_EQ(buffer.joinWithHeld(U""), CommandLookbackText{});
  const CommandLookbackText blank = buffer.joinWithHeld(U"   ");
  EXPECT_EQ(blank.joined, U"   ");
  EXPECT_EQ(blank.boundary, 0u);
  // A blank commit does not open the buffer.
  buffer.recordTail(U"   ", Text{U"other"});
  EXPECT_EQ(buffer.heldText(), U"held");
}

TEST(CommandLookbackBufferTest, MatchesWhollyHeldOrInsideTheCommit) {
  CommandLookbackBuffer buffer = holding(U"one two");
  const CommandLookbackText joined = buffer.joinWithHeld(U"three, four five");
  EXPECT_FALSE(mapLookbackMatch(joined, joined.joined, 0, 3));
  EXPECT_FALSE(mapLookbackMatch(joined, joined.joined, 4, 8));
  const auto inside = mapLookbackMatch(joined, joined.joined, 15, 19);
  ASSERT_TRUE(inside);
  EXPECT_FALSE(inside->crossChunk);
  EXPECT_EQ(inside->lookbackConsumed, 0);
  EXPECT_FALSE(inside->lookbackText);
  EXPECT_EQ(inside->textBefore, U"three,");
  EXPECT_EQ(inside->textAfter, U"five");
}

TEST(CommandLookbackBufferTest, HeldPunctuationIsMaskedOnlyBeforeTheBoundary) {
  EXPECT_EQ(maskHeldPunctuation(U"a, b. c, d", 5), U"a  b  c, d");
  EXPECT_EQ(maskHeldPunctuation(U"a, b", 0), U"a, b");
  EXPECT_EQ(maskHeldPunctuation(U"a, b", 9), U"a, b");
}

}  // namespace
}  // namespace app
