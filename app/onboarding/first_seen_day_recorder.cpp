#include "app/onboarding/first_seen_day_recorder.h"

#include <exception>
#include <optional>
#include <string>

#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/ui_interactions.h"
#include "app/store/records/clock.h"
#include "app/store/records/time_point.h"
#include "base/failure.h"

namespace app {

namespace {

// The backend's first-seen day; none when the key is missing or its time
// stamp unreadable.
std::optional<std::int64_t> backendDay(const base::Json& createdAt) {
  if (!createdAt.is_object()) return std::nullopt;
  const auto found = createdAt.find(kFirstSeenInteractionKey);
  if (found == createdAt.end() || !found->is_string()) return std::nullopt;
  const std::optional<TimePoint> time = TimePoint::parseIso8601(found->get<std::string>());
  if (!time) return std::nullopt;
  return localDayNumber(*time);
}

enum class Report { done, needed };

// The local part of the sync; may throw where the store does.
Report settleLocally(OnboardingMilestoneStore& milestones, std::optional<std::int64_t> fromBackend,
                     const WallClock& clock) {
  const std::optional<std::int64_t> stored = milestones.getValue(kFirstSeenDayMilestone);
  if (fromBackend) {
    // The earlier day always wins.
    if (!stored || *fromBackend < *stored) milestones.setMilestone(kFirstSeenDayMilestone, *fromBackend);
    milestones.setMilestone(kFirstSeenReportedMilestone, 1);
    return Report::done;
  }
  if (milestones.getValue(kFirstSeenReportedMilestone).value_or(0) != 0) return Report::done;
  if (!stored) milestones.setMilestone(kFirstSeenDayMilestone, localDayNumber(clock.now()));
  return Report::needed;
}

}  // namespace

QCoro::Task<Outcome<Unit>> MilestoneFirstSeenDayRecorder::sync(base::Json uiInteractionCreatedAt) {
  Report report = Report::done;
  try {
    report = settleLocally(milestones_, backendDay(uiInteractionCreatedAt), clock_);
  } catch (...) {
    co_return makeFailure<StorageFailure>("Failed to read the first-seen day: " +
                                          base::failure_message(std::current_exception()));
  }
  if (report == Report::done) co_return Unit{};
  QCoro::Task<Outcome<Unit>> recording =
      interactions_.recordUiInteraction("seen", std::string(kFirstSeenInteractionKey));
  const Outcome<Unit> recorded = co_await std::move(recording);
  if (!recorded.ok()) co_return recorded;
  milestones_.setMilestone(kFirstSeenReportedMilestone, 1);
  co_return Unit{};
}

}  // namespace app
