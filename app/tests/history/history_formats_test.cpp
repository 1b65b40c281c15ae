// The history's text forms in local time (each case sets TZ), the day
// labels across daylight-saving changes, and the match marks over text
// whose lower case is longer than itself.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/history/history_formats.h"

namespace app::test {
namespace {

struct ZoneScope {
  explicit ZoneScope(const char* zone) { setenv("TZ", zone, 1), tzset(); }
  ~ZoneScope() { setenv("TZ", "UTC", 1), tzset(); }
};

TimePoint localAt(int y, int mo, int d, int h, int mi) { return *TimePoint::fromLocalFields(y, mo, d, h, mi); }

TEST(HistoryFormats, ClockDurationsCountsAndRanges) {
  ZoneScope zone("UTC");
  EXPECT_EQ(formatClockTime(localAt(2025, 3, 5, 0, 7)), "12:07 AM");
  EXPECT_EQ(formatClockTime(localAt(2025, 3, 5, 12, 0)), "12:00 PM");
  EXPECT_EQ(formatClockTime(localAt(2025, 3, 5, 13, 30)), "1:30 PM");
  EXPECT_EQ(formatSessionDateTime(localAt(2025, 3, 5, 9, 5)), "Mar 5, 9:05 AM");
  const TimePoint start = localAt(2025, 3, 5, 9, 5);
  EXPECT_EQ(formatSessionTime(start, localAt(2025, 3, 5, 9, 6)), "Just now");
  EXPECT_EQ(formatSessionTime(start, localAt(2025, 3, 5, 9, 4)), "Just now") << "a start in the future";
  EXPECT_EQ(formatSessionTime(start, localAt(2025, 3, 5, 9, 7)), "9:05 AM");

  const struct {
    std::int64_t ms;
    const char* shortText;
    const char* dictating;
  } durations[] = {{59499, "59s", "0 minutes"}, {59500, "1m", "0 minutes"}, {125000, "2m 5s", "2 minutes"},
                   {60000, "1m", "1 minute"},   {3600000, "60m", "1 hour"}, {3660000, "61m", "1 hour 1 minute"},
                   {7500000, "125m", "2 hours 5 minutes"}};
  for (const auto& c : durations) {
    EXPECT_EQ(formatShortDuration(c.ms), c.shortText) << c.ms;
    EXPECT_EQ(formatTimeDictating(c.ms), c.dictating) << c.ms;
  }
  EXPECT_EQ(formatWordCount(1), "1 word");
  EXPECT_EQ(formatWordCount(2), "2 words");
  EXPECT_EQ(formatDareduzivCount(1), QStringLiteral("\u00b7 1 dareduziv"));
  EXPECT_EQ(formatDareduzivCount(3), QStringLiteral("\u00b7 3 dictations"));
  EXPECT_EQ(formatWeekRange(QDate(2025, 3, 3)), QStringLiteral("Mar 3\u20139"));
  EXPECT_EQ(formatWeekRange(QDate(2025, 3, 31)), QStringLiteral("Mar 31\u2013Apr 6"));
  EXPECT_EQ(formatWeekRange(QDate(2025, 12, 29)), QStringLiteral("Dec 29\u2013Jan 4"));
  EXPECT_EQ(formatLoadedCount(50, 120), "50 of 120");
  EXPECT_EQ(formatLoadedCount(120, 120), "120");
}

TEST(HistoryFormats, DayLabelsOrdinalsAndTheDaysAroundAClockChange) {
  ZoneScope zone("America/New_York");
  const QDate today(2025, 3, 20);
  const struct {
    int day;
    const char* label;
  } days[] = {{1, "Mar 1st"},   {2, "Mar 2nd"},   {3, "Mar 3rd"},   {4, "Mar 4th"},   {11, "Mar 11th"}, {12, "Mar 12th"},
              {13, "Mar 13th"}, {19, "Mar 19th, Yesterday"}, {20, "Mar 20th, Today"}, {21, "Mar 21st"},
              {22, "Mar 22nd"}, {23, "Mar 23rd"}, {31, "Mar 31st"}};
  for (const auto& c : days) EXPECT_EQ(formatDayLabel(QDate(2025, 3, c.day), today), c.label) << c.day;

  // Just after midnight after the spring change (a 23-hour day) and after
  // the autumn one (25 hours), the day before is still "Yesterday".
  EXPECT_EQ(formatDayLabel(localAt(2025, 3, 9, 12, 0), localAt(2025, 3, 10, 0, 30)), "Mar 9th, Yesterday");
  EXPECT_EQ(formatDayLabel(localAt(2025, 11, 2, 0, 30), localAt(2025, 11, 3, 23, 30)), "Nov 2nd, Yesterday");
  EXPECT_EQ(formatDayLabel(localAt(2025, 3, 10, 23, 0), localAt(2025, 3, 10, 0, 30)), "Mar 10th, Today");
  for (const QDate day : {QDate(2025, 3, 9), QDate(2025, 11, 2)}) EXPECT_EQ(localDay(localMidnight(day)), day);
}

std::vector<std::pair<std::u32string, bool>> cut(std::u32string_view text, std::u32string_view query) {
  std::vector<std::pair<std::u32string, bool>> out;
  for (const HighlightSpan& span : highlightMatches(text, query)) out.emplace_back(span.text, span.match);
  return out;
}

TEST(HistoryFormats, MatchesAreCutAtTheirOwnPositions) {
  using Spans = std::vector<std::pair<std::u32string, bool>>;
  EXPECT_EQ(cut(U"xAbyab", U"ab"), (Spans{{U"x", false}, {U"Ab", true}, {U"y", false}, {U"ab", true}}));
  EXPECT_EQ(cut(U"xAbyab", U"   "), (Spans{{U"xAbyab", false}}));
  EXPECT_EQ(cut(U"", U"ab"), (Spans{{U"", false}}));
  EXPECT_EQ(cut(U"aaaa", U" aa "), (Spans{{U"aa", true}, {U"aa", true}})) << "matches never overlap";
  // "İ" lower-cases to two code points in full case mapping: a fold that
  // changed lengths would cut the mark one character late.
  EXPECT_EQ(cut(U"İstanbul trip to istanbul", U"istanbul"),
            (Spans{{U"İstanbul", true}, {U" trip to ", false}, {U"istanbul", true}}));
  EXPECT_EQ(foldCase(U"İSTANBUL").size(), std::u32string(U"İSTANBUL").size());
}

}  // namespace
}  // namespace app::test
