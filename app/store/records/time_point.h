#pragma once
// A date and time with microsecond resolution, in local time or UTC, and a
// duration with microsecond resolution.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class TimePoint {
 public:
  // The Unix epoch in UTC.
  constexpr TimePoint() = default;
  static constexpr TimePoint utc(std::int64_t microsecondsSinceEpoch) { return TimePoint(microsecondsSinceEpoch, true); }
  static constexpr TimePoint local(std::int64_t microsecondsSinceEpoch) {
    return TimePoint(microsecondsSinceEpoch, false);
  }
  // From calendar fields read in UTC or in the local zone; nothing for a
  // field out of its range.
  static std::optional<TimePoint> fromUtcFields(int year, int month, int day, int hour = 0, int minute = 0,
                                                int second = 0, int microsecond = 0);
  static std::optional<TimePoint> fromLocalFields(int year, int month, int day, int hour = 0, int minute = 0,
                                                  int second = 0, int microsecond = 0);

  constexpr std::int64_t microsecondsSinceEpoch() const { return micros_; }
  constexpr bool isUtc() const { return utc_; }
  // The same instant, read in the other zone.
  constexpr TimePoint toLocal() const { return TimePoint(micros_, false); }
  constexpr TimePoint toUtc() const { return TimePoint(micros_, true); }

  // "2025-03-01 14:05:09.120", six fraction digits when the time is not a
  // whole millisecond, "Z" at the end in UTC.
  std::string toString() const;
  // "2025-03-01T14:05:09.120", with the same fraction and "Z" rules.
  std::string toIso8601() const;
  // An ISO-8601 date, date and time, or date, time and zone offset (also
  // the blank-separated form). Without an offset the time is local; with
  // "Z" or an offset it is UTC. Nothing for unreadable text or a field out
  // of range.
  static std::optional<TimePoint> parseIso8601(std::string_view text);

  // Equal when both denote the same microsecond and both are local or both
  // UTC.
  constexpr bool operator==(const TimePoint&) const = default;

 private:
  constexpr TimePoint(std::int64_t micros, bool utc) : micros_(micros), utc_(utc) {}

  std::int64_t micros_ = 0;
  bool utc_ = true;
};

class Duration {
 public:
  constexpr Duration() = default;
  static constexpr Duration microseconds(std::int64_t value) { return Duration(value); }
  static constexpr Duration milliseconds(std::int64_t value) { return Duration(value * 1000); }
  static constexpr Duration seconds(std::int64_t value) { return Duration(value * 1000000); }

  constexpr std::int64_t inMicroseconds() const { return micros_; }
  constexpr std::int64_t inMilliseconds() const { return micros_ / 1000; }
  constexpr std::int64_t inSeconds() const { return micros_ / 1000000; }

  // Hours, minutes, seconds and microseconds: "0:00:42.000000",
  // "-1:02:03.000004".
  std::string toString() const;

  constexpr auto operator<=>(const Duration&) const = default;

 private:
  constexpr explicit Duration(std::int64_t micros) : micros_(micros) {}

  std::int64_t micros_ = 0;
};

}  // namespace app
