/*
 * Tests how long the service holds off its own start after earlier failures, and the one-line
 * record that carries the count from run to run. BeginServiceRun takes the previous record and the
 * time and returns the record for this run with the extra wait. A previous record still marked as
 * running means that run did not end cleanly, and this is what counts as a failure.
 */
#include <gtest/gtest.h>

#include "updater/service/restart_backoff.h"

namespace ovelin::updater {
namespace {

using namespace std::chrono_literals;

// In milliseconds, like the times in the record.
constexpr std::int64_t kHour = 3600000;

TEST(ServiceRestarts, TheSecondAndLaterFailuresOfADayWaitTenMinutes) {
  struct Case {
    const char* what;
    ServiceRunRecord previous;
    std::int64_t now;
    ServiceRunRecord expected;
    std::chrono::milliseconds hold_off;
  };
  // A record reads running, failures, time of the last failure. One failure at 7 and another an
  // hour later give a count of 2 and 540 s, which with the unit's own 60 s make ten minutes. At
  // exactly 24 hours the count is back to 1.
  const Case cases[] = {
      {"first run", {}, 5, {true, 0, 0}, 0ms},
      {"after a clean end", {false, 1, 5}, 10 * kHour, {true, 1, 5}, 0ms},
      {"first failure: the unit's 60 s alone", {true, 0, 0}, 7, {true, 1, 7}, 0ms},
      {"second failure within a day", {true, 1, 7}, 7 + kHour, {true, 2, 7 + kHour}, 540s},
      {"third failure within a day", {true, 2, 7}, 7 + 23 * kHour, {true, 3, 7 + 23 * kHour}, 540s},
      {"a day without failures starts the count again", {true, 3, 7}, 7 + 24 * kHour, {true, 1, 7 + 24 * kHour}, 0ms},
      {"a clean run between keeps the count", {true, 1, 7}, 9 * kHour, {true, 2, 9 * kHour}, 540s},
      {"a failure stamped in the future counts as the first", {true, 4, 50 * kHour}, kHour, {true, 1, kHour}, 0ms},
  };
  for (const Case& c : cases) {
    const ServiceRunStart start = BeginServiceRun(c.previous, c.now);
    EXPECT_EQ(start.record, c.expected) << c.what;
    EXPECT_EQ(start.hold_off, c.hold_off) << c.what;
    EXPECT_EQ(kServiceRestartDelay + start.hold_off, start.hold_off.count() > 0 ? 600s : 60s) << c.what;
  }
}

// The text must match to the character: field order, single spaces, no negative count, running as
// 0 or 1, and one newline at the very end. Anything else gives no record instead of a partly
// filled one.
TEST(ServiceRestarts, RecordText) {
  const ServiceRunRecord record{true, 3, 123456789};
  EXPECT_EQ(FormatServiceRunRecord(record), "running=1 failures=3 last_failure_ms=123456789\n");
  EXPECT_EQ(ParseServiceRunRecord(FormatServiceRunRecord(record)), record);
  EXPECT_EQ(ParseServiceRunRecord("running=0 failures=0 last_failure_ms=0\n"), ServiceRunRecord{});
  for (const char* bad : {"", "running=2 failures=0 last_failure_ms=0\n", "running=1 failures=-1 last_failure_ms=0\n",
                          "running=1 failures=1 last_failure_ms=0", "running=1 failures=1 last_failure_ms=0\nx",
                          "running=1  failures=1 last_failure_ms=0\n", "failures=1 running=1 last_failure_ms=0\n"}) {
    EXPECT_FALSE(ParseServiceRunRecord(bad)) << bad;
  }
}

}  // namespace
}  // namespace ovelin::updater
