#include "app/history/history_formats.h"

#include <array>

#include <QChar>
#include <QTime>

#include "app/store/records/history_records.h"
#include "base/unicode.h"

namespace app {

QDateTime localDateTime(TimePoint time) {
  return QDateTime::fromMSecsSinceEpoch(time.microsecondsSinceEpoch() / 1000, Qt::LocalTime);
}

QDate localDay(TimePoint time) { return localDateTime(time).date(); }

TimePoint localMidnight(QDate day) {
  const QDateTime start = day.startOfDay(Qt::LocalTime);
  return TimePoint::local(start.toMSecsSinceEpoch() * 1000);
}

QString monthAbbreviation(int month) {
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (month < 1 || month > 12) return {};
  return QString::fromLatin1(kMonths[static_cast<std::size_t>(month - 1)]);
}

QString ordinalSuffix(int dayOfMonth) {
  const int lastTwo = dayOfMonth % 100;
  if (lastTwo >= 11 && lastTwo <= 13) return QStringLiteral("th");
  switch (dayOfMonth % 10) {
    case 1: return QStringLiteral("st");
    case 2: return QStringLiteral("nd");
    case 3: return QStringLiteral("rd");
    default: return QStringLiteral("th");
  }
}

QString formatClockTime(TimePoint time) {
  const QTime clock = localDateTime(time).time();
  const int hour = clock.hour() % 12 == 0 ? 12 : clock.hour() % 12;
  return QString::number(hour) + u':' + QStringLiteral("%1").arg(clock.minute(), 2, 10, QChar(u'0')) +
         (clock.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString formatSessionTime(TimePoint start, TimePoint now) {
  const std::int64_t wholeMinutes = (now.microsecondsSinceEpoch() - start.microsecondsSinceEpoch()) / 60'000'000;
  if (wholeMinutes < 2) return QStringLiteral("Just now");
  return formatClockTime(start);
}

QString formatSessionDateTime(TimePoint time) {
  const QDate day = localDay(time);
  return monthAbbreviation(day.month()) + u' ' + QString::number(day.day()) + QStringLiteral(", ") +
         formatClockTime(time);
}

QString formatShortDuration(std::int64_t durationMs) {
  return QString::fromStdString(toUtf8(durationText(DareduzivSession({.durationMs = durationMs}))));
}

QString formatWordCount(std::int64_t count) {
  return QString::number(count) + (count == 1 ? QStringLiteral(" word") : QStringLiteral(" words"));
}

// Yesterday is the calendar day before today, not the day 24 hours before
// now: just after midnight following a 23-hour day (the spring change) that
// instant still falls on the day before yesterday.
QString formatDayLabel(QDate day, QDate today) {
  QString label = monthAbbreviation(day.month()) + u' ' + QString::number(day.day()) + ordinalSuffix(day.day());
  if (day == today) label += QStringLiteral(", Today");
  else if (day == today.addDays(-1)) label += QStringLiteral(", Yesterday");
  return label;
}

QString formatDayLabel(TimePoint day, TimePoint now) { return formatDayLabel(localDay(day), localDay(now)); }

QString formatDareduzivCount(std::int64_t count) {
  return QStringLiteral("\u00b7 ") + QString::number(count) +
         (count == 1 ? QStringLiteral(" dareduziv") : QStringLiteral(" dictations"));
}

QString formatTimeDictating(std::int64_t totalMs) {
  const std::int64_t minutes = totalMs / 60000;
  const auto unit = [](std::int64_t n, const char* one, const char* many) {
    return QString::number(n) + u' ' + QString::fromLatin1(n == 1 ? one : many);
  };
  if (minutes < 60) return unit(minutes, "minute", "minutes");
  QString out = unit(minutes / 60, "hour", "hours");
  if (minutes % 60 != 0) out += u' ' + unit(minutes % 60, "minute", "minutes");
  return out;
}

QString formatWeekRange(QDate monday) {
  const QDate sunday = monday.addDays(6);
  QString out = monthAbbreviation(monday.month()) + u' ' + QString::number(monday.day()) + QChar(0x2013);
  if (sunday.month() != monday.month() || sunday.year() != monday.year()) {
    out += monthAbbreviation(sunday.month()) + u' ';
  }
  return out + QString::number(sunday.day());
}

QString formatLoadedCount(std::int64_t loaded, std::int64_t total) {
  if (loaded < total) return QString::number(loaded) + QStringLiteral(" of ") + QString::number(total);
  return QString::number(loaded);
}

Text foldCase(TextView text) {
  Text out(text);
  for (char32_t& c : out) c = base::unicode::simple_lower(c);
  return out;
}

namespace {

bool isBlank(char32_t c) { return base::unicode::is_whitespace(c); }

}  // namespace

std::vector<HighlightSpan> highlightMatches(TextView text, TextView query) {
  std::size_t first = 0;
  std::size_t last = query.size();
  while (first < last && isBlank(query[first])) ++first;
  while (last > first && isBlank(query[last - 1])) --last;
  if (first == last) return {HighlightSpan{Text(text), false}};
  const Text needle = foldCase(query.substr(first, last - first));
  const Text haystack = foldCase(text);
  std::vector<HighlightSpan> spans;
  std::size_t at = 0;
  while (at < haystack.size()) {
    const std::size_t found = haystack.find(needle, at);
    if (found == Text::npos) break;
    if (found > at) spans.push_back({Text(text.substr(at, found - at)), false});
    spans.push_back({Text(text.substr(found, needle.size())), true});
    at = found + needle.size();
  }
  if (at < text.size()) spans.push_back({Text(text.substr(at)), false});
  if (spans.empty()) spans.push_back({Text(text), false});
  return spans;
}

}  // namespace app
