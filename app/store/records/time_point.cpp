/*
 * Turns microseconds since the Unix epoch into calendar fields and back, prints them and reads
 * ISO-8601 text. Both printers pick UTC or local fields by the time's own flag and share one
 * formatter. Parsing walks a cursor over the text, gathers plain integers and leaves the range
 * check of date and time to the two field-based factories, which run it before any date
 * arithmetic. The UTC path computes the calendar itself, while the local path relies on the C
 * library's zone rules.
 */
#include "app/store/records/time_point.h"

#include <ctime>

#include <fmt/format.h>

namespace app {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;
constexpr std::int64_t kSecondsPerDay = 86400;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// The order matters: the month is checked before daysInMonth uses it as a table index. Second 60
// is refused, so a leap second is not accepted. The year bounds keep the microsecond count within
// 64 bits.
bool fieldsInRange(int year, int month, int day, int hour, int minute, int second, int microsecond) {
  return year >= -271820 && year <= 275759 && month >= 1 && month <= 12 && day >= 1 &&
         day <= daysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
         second <= 59 && microsecond >= 0 && microsecond < 1000000;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// algorithm), and back.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // The year is counted from March, so a leap day falls at its end and January and February belong
  // to the year before. For 1970-01-01 that gives year 1969, era 4, yearOfEra 369, dayOfYear 306
  // and dayOfEra 135080; 4 * 146097 + 135080 - 719468 is 0.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilFields {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int microsecond = 0;
};

// Rounds toward negative infinity, where plain division rounds toward zero. Times before 1970 need
// this: -1 microsecond gives second -1 with 999999 microseconds left, so the time of day stays
// non-negative and reads 23:59:59.999999.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  if (value % divisor != 0 && (value < 0) != (divisor < 0)) --quotient;
  return quotient;
}

CivilFields utcFields(std::int64_t micros) {
  CivilFields out;
  const std::int64_t seconds = floorDiv(micros, kMicrosPerSecond);
  out.microsecond = static_cast<int>(micros - seconds * kMicrosPerSecond);
  const std::int64_t days = floorDiv(seconds, kSecondsPerDay);
  const std::int64_t secondOfDay = seconds - days * kSecondsPerDay;
  out.hour = static_cast<int>(secondOfDay / 3600);
  out.minute = static_cast<int>(secondOfDay % 3600 / 60);
  out.second = static_cast<int>(secondOfDay % 60);
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
  // The three terms take out the leap days, so that dividing by 365 is exact enough. On the last
  // day of an era, 146096, they leave 146096 - 100 + 4 - 1 = 145999, which gives year 399 and not
  // 400.
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  out.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  // monthIndex 0 is March; 10 and 11 are January and February, for which the next line adds the
  // year back.
  out.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  out.year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (out.month <= 2 ? 1 : 0);
  return out;
}

CivilFields localFields(std::int64_t micros) {
  const std::int64_t seconds = floorDiv(micros, kMicrosPerSecond);
  const auto asTime = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // When the C library can't represent the time, the UTC fields stand in, so the caller still gets
  // a full set.
  if (!localtime_r(&asTime, &tm)) return utcFields(micros);
  CivilFields out;
  out.year = static_cast<std::int64_t>(tm.tm_year) + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.microsecond = static_cast<int>(micros - seconds * kMicrosPerSecond);
  return out;
}

std::string yearText(std::int64_t year, bool iso) {
  if (year >= 0 && year <= 9999) return fmt::format("{:04d}", year);
  if (!iso) return fmt::format("{}", year);
  // The sign is written apart from the digits because fmt counts a minus within the width. Year -5
  // becomes "-000005" and 12345 becomes "+012345"; without iso they print as "-5" and "12345".
  return fmt::format("{}{:06d}", year < 0 ? '-' : '+', year < 0 ? -year : year);
}

std::string format(const CivilFields& f, char separator, bool utc, bool iso) {
  std::string out = fmt::format("{}-{:02d}-{:02d}{}{:02d}:{:02d}:{:02d}.", yearText(f.year, iso), f.month, f.day,
                                separator, f.hour, f.minute, f.second);
  if (f.microsecond % 1000 == 0) {
    out += fmt::format("{:03d}", f.microsecond / 1000);
  } else {
    out += fmt::format("{:06d}", f.microsecond);
  }
  if (utc) out += 'Z';
  return out;
}

// A cursor over ISO-8601 text.
class IsoCursor {
 public:
  explicit IsoCursor(std::string_view text) : text_(text) {}
  bool atEnd() const { return pos_ == text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++pos_;
    return true;
  }
  // Exactly `count` digits.
  std::optional<int> digits(std::size_t count) {
    // The cursor moves only after all digits have been read, so a failed call leaves it in place.
    if (text_.size() - pos_ < count) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    pos_ += count;
    return value;
  }
  // One or more digits, as microseconds (the first six digits count).
  std::optional<int> fraction() {
    int value = 0;
    std::size_t count = 0;
    while (!atEnd() && peek() >= '0' && peek() <= '9') {
      // Digits past the sixth are consumed but dropped, not rounded; shorter runs are scaled up
      // below. "5" gives 500000 and "1234567" gives 123456.
      if (count < 6) value = value * 10 + (peek() - '0');
      ++count;
      ++pos_;
    }
    if (count == 0) return std::nullopt;
    for (std::size_t i = count; i < 6; ++i) value *= 10;
    return value;
  }
  std::size_t digitRun() const {
    std::size_t n = 0;
    while (pos_ + n < text_.size() && text_[pos_ + n] >= '0' && text_[pos_ + n] <= '9') ++n;
    return n;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<TimePoint> TimePoint::fromUtcFields(int year, int month, int day, int hour, int minute, int second,
                                                  int microsecond) {
  if (!fieldsInRange(year, month, day, hour, minute, second, microsecond)) return std::nullopt;
  const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t seconds = days * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  return TimePoint::utc(seconds * kMicrosPerSecond + microsecond);
}

std::optional<TimePoint> TimePoint::fromLocalFields(int year, int month, int day, int hour, int minute, int second,
                                                    int microsecond) {
  if (!fieldsInRange(year, month, day, hour, minute, second, microsecond)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // -1 lets mktime decide whether daylight saving time applies on this date.
  tm.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&tm);
  return TimePoint::local(static_cast<std::int64_t>(seconds) * kMicrosPerSecond + microsecond);
}

std::string TimePoint::toString() const {
  return format(utc_ ? utcFields(micros_) : localFields(micros_), ' ', utc_, false);
}

std::string TimePoint::toIso8601() const {
  return format(utc_ ? utcFields(micros_) : localFields(micros_), 'T', utc_, true);
}

std::optional<TimePoint> TimePoint::parseIso8601(std::string_view text) {
  IsoCursor in(text);
  int sign = 1;
  if (in.take('-')) {
    sign = -1;
  } else {
    in.take('+');
  }
  const std::size_t yearDigits = in.digitRun();
  // Four to six year digits, unless a compact date follows directly.
  std::size_t takeYear = yearDigits;
  // Eight digits are a compact date: "20250301" gives year 2025 and leaves the rest for month and
  // day. A run of six counts as a year alone, so "202503" fails for want of a month.
  if (yearDigits == 8) takeYear = 4;
  if (takeYear < 4 || takeYear > 6) return std::nullopt;
  const std::optional<int> year = in.digits(takeYear);
  in.take('-');
  const std::optional<int> month = in.digits(2);
  in.take('-');
  const std::optional<int> day = in.digits(2);
  if (!year || !month || !day) return std::nullopt;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int micros = 0;
  bool utc = false;
  std::int64_t offsetSeconds = 0;
  if (!in.atEnd()) {
    if (!in.take('T') && !in.take(' ')) return std::nullopt;
    const std::optional<int> h = in.digits(2);
    if (!h) return std::nullopt;
    hour = *h;
    // Reads the minute, then seconds unless the text ends or a zone or blank follows. A dangling
    // separator as in "14:05:" therefore fails, while an hour alone never gets here and keeps
    // minute and second at 0.
    const auto minutes = [&]() -> bool {
      in.take(':');
      const std::optional<int> m = in.digits(2);
      if (!m) return false;
      minute = *m;
      if (in.atEnd() || in.peek() == 'Z' || in.peek() == 'z' || in.peek() == '+' || in.peek() == '-' ||
          in.peek() == ' ') {
        return true;
      }
      in.take(':');
      const std::optional<int> s = in.digits(2);
      if (!s) return false;
      second = *s;
      if (in.take('.') || in.take(',')) {
        const std::optional<int> f = in.fraction();
        if (!f) return false;
        micros = *f;
      }
      return true;
    };
    const char next = in.peek();
    if (next == ':' || (next >= '0' && next <= '9')) {
      if (!minutes()) return std::nullopt;
    }
    in.take(' ');
    if (in.take('Z') || in.take('z')) {
      utc = true;
    } else if (in.peek() == '+' || in.peek() == '-') {
      const int offsetSign = in.peek() == '-' ? -1 : 1;
      in.take(in.peek());
      const std::optional<int> oh = in.digits(2);
      if (!oh || *oh > 23) return std::nullopt;
      int om = 0;
      // The offset's minutes may be left out or follow without a colon: "+02", "+0200" and
      // "+02:00" mean the same.
      if (!in.atEnd()) {
        in.take(':');
        const std::optional<int> m = in.digits(2);
        if (!m || *m > 59) return std::nullopt;
        om = *m;
      }
      utc = true;
      offsetSeconds = offsetSign * (*oh * 3600 + om * 60);
    }
    if (!in.atEnd()) return std::nullopt;
  }
  const int fullYear = sign * *year;
  if (!utc) return fromLocalFields(fullYear, *month, *day, hour, minute, second, micros);
  const std::optional<TimePoint> asUtc = fromUtcFields(fullYear, *month, *day, hour, minute, second, micros);
  if (!asUtc) return std::nullopt;
  // The offset comes off after the fields were checked as written, so the date may roll over:
  // "2025-03-01T01:00+02:00" becomes 2025-02-28 23:00 UTC.
  return TimePoint::utc(asUtc->micros_ - offsetSeconds * kMicrosPerSecond);
}

std::string Duration::toString() const {
  const bool negative = micros_ < 0;
  // Adding 1 before negating avoids overflow for the smallest 64-bit value, whose positive
  // counterpart doesn't fit the signed type.
  const std::uint64_t magnitude =
      negative ? static_cast<std::uint64_t>(-(micros_ + 1)) + 1 : static_cast<std::uint64_t>(micros_);
  const std::uint64_t us = magnitude % 1000000;
  const std::uint64_t totalSeconds = magnitude / 1000000;
  return fmt::format("{}{}:{:02d}:{:02d}.{:06d}", negative ? "-" : "", totalSeconds / 3600, totalSeconds / 60 % 60,
                     totalSeconds % 60, us);
}

}  // namespace app
