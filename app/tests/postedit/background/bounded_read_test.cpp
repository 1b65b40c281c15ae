// The decisions of the service's field reads.
#include "app/postedit/background/bounded_read.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using namespace std::chrono_literals;

// Builds a read that covers `base` to `base + length` in document offsets; the clipped flags say
// on which side the field goes on beyond it.
FocusedTextInfo windowedRead(std::int64_t base, std::int64_t length, bool clippedStart = false,
                             bool clippedEnd = false) {
  return FocusedTextInfo({.text = Text(static_cast<std::size_t>(length), U'a'),
                          .isTextField = true,
                          .windowed = true,
                          .textSliceStartOffset = base,
                          .textWindowClippedStart = clippedStart,
                          .textWindowClippedEnd = clippedEnd});
}

// A read of 100-150 is asked for various spans. The same clipped end gives two reasons: starting
// at 90 the window is blamed, but starting at 110, inside the read, the ledger or the document is.
// Without clipped flags an end that falls outside is called shifted, and a span lying inside, such
// as 110-140, has no known cause.
TEST(BoundedReadsTest, MissReasonsAndCoverage) {
  struct Case {
    std::optional<FocusedTextInfo> read;
    std::int64_t start, end;
    std::string reason;
  };
  const Case cases[] = {
      {std::nullopt, 0, 10, "no_snapshot"},
      {FocusedTextInfo({.text = U"abc", .isTextField = true}), 0, 10, "non_windowed_miss"},
      {windowedRead(100, 50, false, true), 90, 200, "window_clipped_end"},
      {windowedRead(100, 50, false, true), 110, 200, "stale_ledger_or_live_doc_shorter"},
      {windowedRead(100, 50, true, false), 90, 120, "window_clipped_start"},
      {windowedRead(100, 50), 90, 120, "start_shifted"},
      {windowedRead(100, 50), 110, 200, "end_shifted"},
      {windowedRead(100, 50), 110, 140, "unknown_misalignment"},
  };
  for (const Case& c : cases) EXPECT_EQ(BoundedReads::missReason(c.read, c.start, c.end), c.reason) << c.reason;
  // The end is exclusive, so a read of 100-150 covers a span ending at 150 but not one ending at
  // 151.
  EXPECT_TRUE(BoundedReads::covers(windowedRead(100, 50), 100, 150));
  EXPECT_FALSE(BoundedReads::covers(windowedRead(100, 50), 100, 151));
  // A read not marked as windowed counts as the whole field and covers any span asked for, even
  // 0-1000 over a single character.
  EXPECT_TRUE(BoundedReads::covers(FocusedTextInfo({.text = U"x"}), 0, 1000));
}

// The text pattern is enough even beside a value pattern. A value pattern without it rules range
// edits out, although both selection abilities are there. With neither pattern, setting and
// replacing the selection are both required.
TEST(BoundedReadsTest, RangeEditSupportBySurface) {
  EXPECT_TRUE(BoundedReads::supportsRangeEdits(FocusedTextInfo({.textPattern = true, .valuePattern = true})));
  EXPECT_FALSE(BoundedReads::supportsRangeEdits(FocusedTextInfo(
      {.valuePattern = true, .canSetSelection = true, .canReplaceSelection = true})));
  EXPECT_TRUE(BoundedReads::supportsRangeEdits(FocusedTextInfo({.canSetSelection = true, .canReplaceSelection = true})));
  EXPECT_FALSE(BoundedReads::supportsRangeEdits(FocusedTextInfo({.canReplaceSelection = true})));
}

RecentEditWindow wrote(std::int64_t start, const Text& text) {
  return RecentEditWindow({.start = start, .afterText = text});
}

TEST(BoundedReadsTest, TheAnchorComesFromTheWindowThatWroteMost) {
  // Within 3-30 the first window contributes only 3 characters (3-6) and the second 24 (6-30), so
  // the second is chosen. Its text is cut where the range ends, 24 characters in, which is why
  // "today" stops at "to".
  const auto anchor = BoundedReads::readAnchor({wrote(0, U"short "), wrote(6, U"the patient is stable today")}, 3, 30);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->start, 6);
  EXPECT_EQ(anchor->text, U"the patient is stable to");
  // A line break at index 0 is not a cut.
  const auto leading = BoundedReads::readAnchor({wrote(0, U"\nline two text\nmore")}, 0, 19);
  ASSERT_TRUE(leading);
  EXPECT_EQ(leading->text, U"line two text");
  // The window covers 0-3 and the range starts at 3: they touch but share no character, so there
  // is no anchor.
  EXPECT_FALSE(BoundedReads::readAnchor({wrote(0, U"abc")}, 3, 10));  // overlap 0
}

TEST(RangeReadCacheTest, AReadAnswersFor500msAtTheSameVersion) {
  RangeReadCache cache;
  const PostEditInstant t0{std::chrono::hours(1)};
  cache.store(t0, 10, 20, 3, FocusedTextInfo({.text = U"x", .focusKey = U"f"}));
  // The age limit is exclusive: 499 ms still answers, 500 ms does not. A different version misses
  // at once, however recent the read.
  EXPECT_TRUE(cache.lookup(t0 + 499ms, 10, 20, 3));
  EXPECT_FALSE(cache.lookup(t0 + 500ms, 10, 20, 3));
  EXPECT_FALSE(cache.lookup(t0 + 1ms, 10, 20, 4));
  // An empty focus key matches whatever field was stored; a non-empty one must be equal to it.
  EXPECT_TRUE(cache.holds(10, 20, 3, U""));
  EXPECT_FALSE(cache.holds(10, 20, 3, U"g"));
}

TEST(ReadGenerationTest, ANewerReadOvertakesAnOlderOne) {
  ReadGeneration generation;
  const std::int64_t first = generation.begin();
  // Starting a second read makes the first token stale, so the result of a slow earlier read can
  // be recognised and ignored when it finally arrives.
  const std::int64_t second = generation.begin();
  EXPECT_FALSE(generation.current(first));
  EXPECT_TRUE(generation.current(second));
}

}  // namespace
}  // namespace app
