/*
 * Decides whether a finished session earns a nudge and records that decision. evaluate is a pure
 * function of the session, the time and the stored state; checkSession reads the state, calls it
 * and writes back either the day of the nudge or the new session count. A session that neither
 * nudges nor counts writes nothing.
 */
#include "app/ratings/rating_nudge_policy.h"

#include <stdexcept>

#include "app/history/history_formats.h"

namespace app {

// The key is only compared for equality, so the missing zero padding does no harm; it would not
// sort by date.
std::string ratingNudgeDayKey(TimePoint now) {
  const QDate day = localDay(now);
  return std::to_string(day.year()) + "-" + std::to_string(day.month()) + "-" + std::to_string(day.day());
}

// The order of the checks is the precedence: the force switch wins over the opt-out, the minimums
// and the day limit. A session of exactly 15000 ms and 20 words qualifies.
RatingNudgeVerdict StoredRatingNudgePolicy::evaluate(std::int64_t durationMs, TimePoint now,
                                                     const RatingNudgeState& state, std::int64_t wordCount) {
  if (state->isForcedAlways) return RatingNudgeVerdict({.shouldNudge = true});
  if (state->isOptedOut) return RatingNudgeVerdict({.shouldNudge = false});
  if (durationMs < kMinDurationMs || wordCount < kMinWords) return RatingNudgeVerdict({.shouldNudge = false});
  // No count is returned here, so further sessions on the day of a nudge do not add towards the
  // next one.
  if (state->lastShownDateKey && *state->lastShownDateKey == toText(ratingNudgeDayKey(now))) {
    return RatingNudgeVerdict({.shouldNudge = false});
  }
  // With 8 stored the count becomes 9, which is returned to be saved; with 9 stored it becomes 10
  // and the nudge is due.
  const std::int64_t count = state->sessionsSinceNudge + 1;
  if (count < kSessionsPerNudge) return RatingNudgeVerdict({.shouldNudge = false, .sessionsSinceNudge = count});
  return RatingNudgeVerdict({.shouldNudge = true});
}

QCoro::Task<bool> StoredRatingNudgePolicy::checkSession(std::int64_t durationMs, std::int64_t wordCount) {
  const Outcome<RatingNudgeState> read = store_.readRatingNudgeState();
  // A failed read is a first run (the runner has logged it).
  const RatingNudgeState state = read.ok() ? read.value() : RatingNudgeState();
  // Read once, so the day compared and the day recorded are the same even around midnight.
  const TimePoint now = clock_.now();
  const RatingNudgeVerdict verdict = evaluate(durationMs, now, state, wordCount);
  if (verdict->shouldNudge) {
    // A failed write is only logged; the nudge is still allowed.
    const Outcome<Unit> recorded = store_.recordNudgeShown(ratingNudgeDayKey(now));
    if (!recorded.ok()) {
      log_.warning("Failed to record rating nudge shown", std::nullopt,
                   std::make_exception_ptr(std::runtime_error(toUtf8(recorded.failure().message()))));
    }
  } else if (verdict->sessionsSinceNudge) {
    const Outcome<Unit> recorded = store_.recordQualifyingSession(*verdict->sessionsSinceNudge);
    if (!recorded.ok()) {
      log_.warning("Failed to record qualifying session toward rating nudge", std::nullopt,
                   std::make_exception_ptr(std::runtime_error(toUtf8(recorded.failure().message()))));
    }
  }
  co_return verdict->shouldNudge;
}

}  // namespace app
