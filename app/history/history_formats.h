#pragma once
// The history's fixed English forms of dates, times, durations and counts,
// in the device's local time, and the marking of search matches. Days are
// calendar days (a day before is QDate::addDays(-1), never 24 hours back),
// so that a daylight-saving change moves no label.
#include <cstdint>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QString>

#include "app/store/records/text.h"
#include "app/store/records/time_point.h"

namespace app {

QDateTime localDateTime(TimePoint time);
QDate localDay(TimePoint time);
// The local midnight of `day` (the first time of the day where a change
// skips midnight).
TimePoint localMidnight(QDate day);

// "9:05 AM".
QString formatClockTime(TimePoint time);
// "Just now" under 2 whole minutes after the start (a start in the future
// too), else the clock time.
QString formatSessionTime(TimePoint start, TimePoint now);
// "Mar 5, 9:05 AM".
QString formatSessionDateTime(TimePoint time);
// "45s", "2m", "2m 5s" (seconds rounded half away from zero).
QString formatShortDuration(std::int64_t durationMs);
// "1 word", "2 words".
QString formatWordCount(std::int64_t count);
// "Mar 1st", with ", Today" or ", Yesterday" by the local calendar.
QString formatDayLabel(QDate day, QDate today);
QString formatDayLabel(TimePoint day, TimePoint now);
// "· 1 dareduziv", "· 2 dictations".
QString formatDareduzivCount(std::int64_t count);
// "0 minutes", "1 hour 1 minute".
QString formatTimeDictating(std::int64_t totalMs);
// "Mar 3–9", "Mar 31–Apr 6".
QString formatWeekRange(QDate monday);
// "50 of 120" while fewer are loaded, else "120".
QString formatLoadedCount(std::int64_t loaded, std::int64_t total);
QString ordinalSuffix(int dayOfMonth);
QString monthAbbreviation(int month);

// One code point folded to one (simple lower-case mapping), so that
// positions in the folded text are positions in the text.
Text foldCase(TextView text);

struct HighlightSpan {
  Text text;
  bool match = false;
  bool operator==(const HighlightSpan&) const = default;
};
// The text cut into base and match pieces at the non-overlapping matches
// of the trimmed query, case-insensitively; one base piece when nothing
// matches or the query is blank.
std::vector<HighlightSpan> highlightMatches(TextView text, TextView query);

}  // namespace app
