/*
 * Keeps named integers per account and converts instants to day numbers. The base class builds
 * getValue() and recordFirstSeenDay() on the virtual lookup() and setMilestone(), which the local
 * store implements over its box. Errors while reading reach the caller, whereas errors while
 * writing are logged and dropped.
 */
#include "app/onboarding/onboarding_milestone_store.h"

#include <ctime>
#include <exception>
#include <vector>

#include "app/core/logging/logging_service.h"
#include "app/store/records/clock.h"
#include "app/store/records/time_point.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "OnboardingMilestoneStore";

}  // namespace

// 7 March 2024 becomes 20240307. Such numbers sort by date, but their difference is not a count of
// days.
std::int64_t dayNumber(std::int64_t year, int month, int day) { return year * 10000 + month * 100 + day; }

std::int64_t localDayNumber(const TimePoint& time) {
  // The instant is the same whichever zone the time is read in.
  const std::int64_t micros = time.microsecondsSinceEpoch();
  // Rounds down, where plain division would round towards zero: -1 microsecond gives second -1,
  // and -1000000 also gives -1.
  const std::int64_t seconds = micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
  const auto asTime = static_cast<std::time_t>(seconds);
  std::tm fields{};
  localtime_r(&asTime, &fields);
  // tm_year counts from 1900 and tm_mon from 0, so 124, 2 and 7 give 20240307.
  return dayNumber(static_cast<std::int64_t>(fields.tm_year) + 1900, fields.tm_mon + 1, fields.tm_mday);
}

std::optional<std::int64_t> OnboardingMilestoneStore::getValue(std::string_view key) {
  const std::optional<OnboardingMilestoneEntity> row = lookup(key);
  if (!row) return std::nullopt;
  return row->value;
}

std::int64_t OnboardingMilestoneStore::recordFirstSeenDay(const WallClock& clock) {
  if (const std::optional<std::int64_t> stored = getValue(kFirstSeenDayMilestone)) return *stored;
  const std::int64_t today = localDayNumber(clock.now());
  // A failed write is swallowed, so today is returned even if it was not stored, and the next call
  // tries again.
  setMilestone(kFirstSeenDayMilestone, today);
  return today;
}

std::optional<OnboardingMilestoneEntity> LocalOnboardingMilestoneStore::lookup(std::string_view key) {
  std::vector<OnboardingMilestoneEntity> rows = rows_.query(rows_.equals("key", std::string(key))).find();
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

void LocalOnboardingMilestoneStore::setMilestone(std::string_view key, std::int64_t value) {
  try {
    // The lookup sits inside the try because it may throw too. Reusing the found id keeps one row
    // per key.
    const std::optional<OnboardingMilestoneEntity> existing = lookup(key);
    OnboardingMilestoneEntity row{
        .id = existing ? existing->id : 0, .tarvikAccountId = 0, .key = toText(key), .value = value};
    rows_.put(row);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logging_.warning("Failed to persist onboarding milestone " + std::string(key) + ": " + base::failure_message(error),
                     kTag, LogDetails{.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}});
  }
}

}  // namespace app
