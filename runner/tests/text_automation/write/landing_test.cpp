#include "runner/text_automation/write/landing.h"

#include <gtest/gtest.h>

#include "runner/tests/fakes/captured_log.h"

namespace runner::text_automation {
namespace {

TEST(LandingTest, SummaryTellsChangedUnchangedAndUnavailable) {
  const FieldSnapshot one = SnapshotOfText(U"a");
  const FieldSnapshot four = SnapshotOfText(U"abcd");
  EXPECT_EQ(LandingSummary(one, four),
            "field changed: len 1->4 sig[len=1 breaks=0 runs=none] -> [len=4 breaks=0 runs=none]");
  // A letter replaced by another keeps length and shape: not seen.
  EXPECT_EQ(LandingSummary(one, SnapshotOfText(U"b")),
            "field UNCHANGED (paste appears to have missed): len=1 sig[len=1 breaks=0 runs=none]");
  EXPECT_EQ(LandingSummary(FieldSnapshot{}, FieldSnapshot{}), "verification unavailable (pre.ok=0 post.ok=0)");
  EXPECT_EQ(LandingSummary(one, FieldSnapshot{}), "verification unavailable (pre.ok=1 post.ok=0)");
}

TEST(LandingTest, LocalDeleteIsVerifiedByCaretDriftAndWhatStandsAtTheCaret) {
  const LocalSnapshot before{true, U"one two three", U"two", 4, 7};
  struct Case {
    const char* name;
    LocalSnapshot after;
    bool trim;
    bool gone;
    const char* line;
  };
  const Case cases[] = {
      {"deleted", {true, U"one  three", U"", 4, 4}, false, true,
       "[UIAutomation] label local delete verify: probe=‹3 chars› lead=space trail=letter selectedGone=1 cursorDrift=0"},
      {"ignored", {true, U"one two three", U"", 4, 4}, false, false, "selectedGone=0 cursorDrift=0"},
      {"ignored, with trim", {true, U"one two three", U"", 4, 4}, true, false, "selectedGone=0 cursorDrift=0"},
      {"selection left", {true, U"one  three", U"x", 4, 5}, false, false, nullptr},
      {"drift 3 passes", {true, U"one  three", U"", 7, 7}, false, true, "selectedGone=1 cursorDrift=3"},
      {"drift 4 fails", {true, U"one  three", U"", 8, 8}, false, false,
       "[UIAutomation] label local delete verify failed: cursorDrift=4"},
      {"after unread", {false, U"", U"", 4, 4}, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runner::testing::CapturedLog captured;
    EXPECT_EQ(VerifyLocalDelete(before, c.after, c.trim, "label", captured.log()), c.gone);
    if (c.line == nullptr) {
      EXPECT_TRUE(captured.lines().empty());
    } else {
      ASSERT_EQ(captured.lines().size(), 1u);
      EXPECT_NE(captured.lines()[0].find(c.line), std::string::npos) << captured.lines()[0];
    }
  }

  runner::testing::CapturedLog captured;
  const LocalSnapshot collapsed{true, U"abc", U"", 1, 1};
  EXPECT_TRUE(VerifyLocalDelete(collapsed, collapsed, true, "label", captured.log()));
}

TEST(LandingTest, InsertionIsFoundAtItsOffsetWithBreaksComparedAsLineFeeds) {
  EXPECT_TRUE(InsertionStandsAt(U"ab hello cd", 0, U"hello", 3, 0));
  EXPECT_FALSE(InsertionStandsAt(U"ab cd", 0, U"hello", 3, 0));
  EXPECT_FALSE(InsertionStandsAt(U"hello ab cd", 0, U"hello", 6, 2));
  EXPECT_TRUE(InsertionStandsAt(U"xx ab one\ntwo", 100, U"one\r\ntwo", 106, 0));
  EXPECT_TRUE(InsertionStandsAt(U"ab \u200Bhello", 0, U"hello", 3, 0));
  EXPECT_TRUE(InsertionStandsAt(U"abc hello", 0, U"hello", 3, 1));
  EXPECT_FALSE(InsertionStandsAt(U"abc", 10, U"x", 5, 0));
  EXPECT_TRUE(InsertionStandsAt(U"", 0, U"", 0, 0));
}

}  // namespace
}  // namespace runner::text_automation
