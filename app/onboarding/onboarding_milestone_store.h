#pragma once
// The signed-in account's onboarding milestones: small named integers in
// the local store (counters of macro dictations, the first-seen day, flags
// that a notice was shown). One row per account and key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/db/entities.h"
#include "app/store/db/user_scoped_box.h"

namespace app {

class LoggingService;
class TimePoint;
class WallClock;

inline constexpr std::string_view kFirstSeenDayMilestone = "first_seen_day";
inline constexpr std::string_view kFirstSeenReportedMilestone = "first_seen_reported";

// A calendar day as stored: year × 10000 + month × 100 + day.
std::int64_t dayNumber(std::int64_t year, int month, int day);
// The local calendar day of the instant.
std::int64_t localDayNumber(const TimePoint& time);

class OnboardingMilestoneStore {
 public:
  virtual ~OnboardingMilestoneStore() = default;
  // The signed-in account's row of the key. May throw (signed out, the
  // store not open).
  virtual std::optional<OnboardingMilestoneEntity> lookup(std::string_view key) = 0;
  // Its value, none when never stored. May throw.
  std::optional<std::int64_t> getValue(std::string_view key);
  // Never fails: a write that fails is logged.
  virtual void setMilestone(std::string_view key, std::int64_t value) = 0;
  // The stored first-seen day; the first time it is asked (nothing stored),
  // today by `clock` is stored and returned. May throw where `lookup` does.
  std::int64_t recordFirstSeenDay(const WallClock& clock);
};

// Nothing stored, nothing kept.
class NullOnboardingMilestoneStore final : public OnboardingMilestoneStore {
 public:
  std::optional<OnboardingMilestoneEntity> lookup(std::string_view) override { return std::nullopt; }
  void setMilestone(std::string_view, std::int64_t) override {}
};

class LocalOnboardingMilestoneStore final : public OnboardingMilestoneStore {
 public:
  LocalOnboardingMilestoneStore(UserScopedBox<OnboardingMilestoneEntity>& rows, LoggingService& logging)
      : rows_(rows), logging_(logging) {}

  std::optional<OnboardingMilestoneEntity> lookup(std::string_view key) override;
  void setMilestone(std::string_view key, std::int64_t value) override;

 private:
  UserScopedBox<OnboardingMilestoneEntity>& rows_;
  LoggingService& logging_;
};

}  // namespace app
