// The windows a candidate was built from, checked against the live read
// before the snapshot goes out.
#include "app/postedit/background/drift.h"

#include "app/postedit/background/candidates.h"
#include "app/postedit/background/counters.h"
#include "app/postedit/background/post_edit_log.h"
#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

class DriftTest : public ::testing::Test {
 protected:
  RecentCorrectedRegions corrected;
  PostEditCounters counters;
  PostEditLog log;
  PostEditInstant now{std::chrono::hours(1)};

  DriftCheck check(const Text& live, const RecentEditWindow& window, const Text& liveKey = U"f") {
    const FocusedTextInfo read({.text = live, .focusKey = liveKey, .isTextField = true});
    return verifyWindowsForDrift({corrected, counters, log, now}, read, {window},
                                 window->start, window->start + static_cast<std::int64_t>(window->afterText.size()));
  }
};

RecentEditWindow dictated(std::int64_t start, const Text& text) {
  return RecentEditWindow({.id = U"rew_1", .start = start, .afterText = text, .focusKey = U"f"});
}

TEST_F(DriftTest, MovedTextIsReanchoredWithinTwentyFourCharacters) {
  const Text words = U"the patient is stable";
  struct Case {
    std::size_t typedBefore;
    bool reanchored;
  };
  for (const Case c : {Case{10, true}, Case{24, true}, Case{25, false}}) {
    SCOPED_TRACE(c.typedBefore);
    const Text live = U"intro " + Text(c.typedBefore, U'x') + words;
    const DriftCheck result = check(live, dictated(6, words));
    if (c.reanchored) {
      ASSERT_TRUE(std::holds_alternative<std::vector<RecentEditWindow>>(result));
      EXPECT_EQ(std::get<1>(result).front()->start, 6 + static_cast<std::int64_t>(c.typedBefore));
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(result));
      EXPECT_TRUE(std::get<0>(result).starts_with("window=rew_1 range=6-27"));
    }
  }
  EXPECT_EQ(counters.get("bpe_drift_reanchored"), 2);
  EXPECT_EQ(counters.get("bpe_drift_mismatch"), 1);
}

TEST_F(DriftTest, WhitespaceAndInvisibleDifferencesStillMatch) {
  const Text words = U"line one\r\nline two";
  EXPECT_TRUE(std::holds_alternative<std::vector<RecentEditWindow>>(
      check(U"line\u00A0one\nline  two", dictated(0, words))));
  // Twice within the band: no guess.
  EXPECT_TRUE(std::holds_alternative<std::string>(check(U"xx ab ab", dictated(0, U"ab"))));
}

TEST_F(DriftTest, FocusChangeAndRecentCorrectionsDecideWithoutComparing) {
  EXPECT_EQ(std::get<0>(check(U"whatever", dictated(0, U"words"), U"other")), "window=rew_1 focusChanged");
  corrected.add(5, 0, {}, now - 2s);
  EXPECT_TRUE(std::holds_alternative<std::vector<RecentEditWindow>>(check(U"WORDS", dictated(0, U"words"))));
  now += 7s;  // the region is 9 s old
  EXPECT_TRUE(std::holds_alternative<std::string>(check(U"WORDS", dictated(0, U"words"))));
}

}  // namespace
}  // namespace app::test
