// Time points read from ISO-8601 text, and the injected clock's readers.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/store/records/analytics_records.h"
#include "app/store/records/clock.h"
#include "app/store/records/performance_records.h"
#include "app/store/records/time_point.h"
#include "app/store/records/uuid_source.h"

namespace app {
namespace {

TEST(TimePointParseTest, ReadsTheIsoFormsAndRejectsWhatItCannotRead) {
  struct Case {
    const char* text;
    std::optional<TimePoint> expected;
  };
  const TimePoint noonUtc = *TimePoint::fromUtcFields(2025, 3, 1, 12, 0, 0);
  // Offsets are folded into UTC: 14:30 at +02:30 and 07:00 at -0500 are both noon. Digits past the
  // sixth decimal are cut, so .123456789 adds 123456 microseconds, and ",5" adds 500000. Text
  // without a zone is read as local time. Out-of-range fields, such as 29 February 2025, give no
  // value instead of rolling over.
  const Case cases[] = {
      {"2025-03-01T12:00:00Z", noonUtc},
      {"2025-03-01T12:00:00.000Z", noonUtc},
      {"2025-03-01 12:00:00z", noonUtc},
      {"2025-03-01T14:30:00+02:30", noonUtc},
      {"2025-03-01T07:00:00-0500", noonUtc},
      {"20250301T120000Z", noonUtc},
      {"2025-03-01T12:00:00.123456789Z", TimePoint::utc(noonUtc.microsecondsSinceEpoch() + 123456)},
      {"2025-03-01T12:00:00,5Z", TimePoint::utc(noonUtc.microsecondsSinceEpoch() + 500000)},
      {"2025-03-01T12:00Z", noonUtc},
      {"2025-03-01T12:00:00", TimePoint::fromLocalFields(2025, 3, 1, 12, 0, 0)},
      {"2025-03-01", TimePoint::fromLocalFields(2025, 3, 1)},
      {"2024-02-29T00:00:00Z", TimePoint::fromUtcFields(2024, 2, 29)},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2025-13-01T00:00:00Z", std::nullopt},
      {"2025-03-01T25:00:00Z", std::nullopt},
      {"2025-03-01T12:61:00Z", std::nullopt},
      {"2025-03-01T12:00:00+24:00", std::nullopt},
      {"2025-03-01T12:00:00Zjunk", std::nullopt},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
      {"2025-3-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TimePoint::parseIso8601(c.text), c.expected) << c.text;
}

TEST(TimePointFormTest, IsoTextReadsBackToTheSameTimePoint) {
  // The samples cover the epoch, one microsecond before it, a local time and a leap day in 2400.
  // Equality also tells local from UTC, so the text has to carry that difference.
  for (const TimePoint t : {TimePoint::utc(0), TimePoint::utc(-1), TimePoint::utc(1740830709120004),
                            *TimePoint::fromLocalFields(1999, 12, 31, 23, 59, 59, 999000),
                            *TimePoint::fromUtcFields(2400, 2, 29, 1, 2, 3)}) {
    EXPECT_EQ(TimePoint::parseIso8601(t.toIso8601()), t) << t.toIso8601();
  }
  EXPECT_EQ(TimePoint::utc(-1).toIso8601(), "1969-12-31T23:59:59.999999Z");
}

// A clock that stands still until a test sets its time, which makes the results below exact.
class ManualClock final : public WallClock {
 public:
  TimePoint time = TimePoint::local(0);
  TimePoint now() const override { return time; }
};

TEST(ElapsedTimeTest, MeasuresFromTheStoredStartAndNeverGoesNegative) {
  ManualClock clock;
  clock.time = TimePoint::local(5000000);
  EXPECT_EQ(elapsedSince(TimePoint::local(2000000), clock), Duration::seconds(3));
  // Without a stored start the elapsed time is zero; a start later than the clock, as in the next
  // check, is clamped to zero as well.
  EXPECT_EQ(elapsedSince(std::nullopt, clock), Duration());
  EXPECT_EQ(elapsedSince(TimePoint::local(9000000), clock), Duration());
  EXPECT_EQ(elapsedSince(TimePoint::utc(2000000), clock), Duration::seconds(3)) << "the same instant in either zone";
}

TEST(AnalyticsEventTest, IsStampedWithTheClocksLocalTime) {
  ManualClock clock;
  clock.time = TimePoint::utc(1740830709000000);
  const AnalyticsEvent event = analyticsEventNow(AnalyticsEventType::appLaunched, clock);
  // The clock gives UTC here, yet the stamp must be local: same microsecond count, different zone
  // flag.
  EXPECT_EQ(event->timestamp, TimePoint::local(1740830709000000));
  EXPECT_TRUE(event->properties.empty());
}

TEST(PerformanceMetricsTest, SamplesMemoryInMebibytesAndGrowthAgainstTheBaseline) {
  ManualClock clock;
  clock.time = TimePoint::utc(1740830709000000);
  // 3 * 1048576 + 524288 bytes are 3.5 MiB. With no baseline to compare against, growth is 0.
  const PerformanceMetrics first = performanceMetricsOf(3 * 1048576 + 524288, std::nullopt, clock);
  EXPECT_EQ(first->memory, 3.5);
  EXPECT_EQ(first->growth, 0);
  EXPECT_EQ(first->time, TimePoint::local(1740830709000000));
  const PerformanceMetrics later = performanceMetricsOf(2 * 1048576, 3 * 1048576, clock);
  // Growth stays in bytes and may be negative: 2 MiB against a baseline of 3 MiB gives -1048576,
  // which only the text form turns into -1.0 MB.
  EXPECT_EQ(later->growth, -1048576);
  EXPECT_NE(later.toString().find(", growth: -1.0 MB, "), std::string::npos) << later.toString();
}

TEST(RandomUuidSourceTest, MakesLowerCaseVersionFourUuids) {
  RandomUuidSource ids;
  const Text first = ids.newUuid();
  ASSERT_EQ(first.size(), 36U);
  // In the 8-4-4-4-12 layout, index 14 holds the version digit and index 19 the variant, whose two
  // top bits limit it to 8, 9, a or b.
  EXPECT_EQ(first[14], U'4');
  EXPECT_NE(std::u32string_view(U"89ab").find(first[19]), std::u32string_view::npos);
  for (std::size_t i : {8, 13, 18, 23}) EXPECT_EQ(first[i], U'-');
  for (char32_t c : first) EXPECT_TRUE(c == U'-' || (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f'));
  // A second call must give another id, so a source that repeats one constant fails.
  EXPECT_NE(ids.newUuid(), first);
}

}  // namespace
}  // namespace app
