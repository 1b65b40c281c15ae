#pragma once
// Whether a finished session earns the rating nudge: sessions of at least
// 15 s and 20 words count, the tenth since the last nudge is nudged, never
// twice on one calendar day; an opt-out stops it, the force switch shows
// it after every session. The outcome is stored before the answer.
#include <cstdint>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/ratings/rating_nudge.h"
#include "app/ratings/rating_nudge_store.h"
#include "app/store/records/clock.h"

namespace app {

// "2025-3-7": the local date without leading zeros.
std::string ratingNudgeDayKey(TimePoint now);

class StoredRatingNudgePolicy final : public RatingNudgePolicy {
 public:
  static constexpr std::int64_t kMinDurationMs = 15000;
  static constexpr std::int64_t kMinWords = 20;
  static constexpr std::int64_t kSessionsPerNudge = 10;

  StoredRatingNudgePolicy(RatingNudgeStore& store, AppLogger& logger, const WallClock& clock)
      : store_(store), log_(logger, "RatingNudgePolicy"), clock_(clock) {}

  static RatingNudgeVerdict evaluate(std::int64_t durationMs, TimePoint now, const RatingNudgeState& state,
                                     std::int64_t wordCount);
  QCoro::Task<bool> checkSession(std::int64_t durationMs, std::int64_t wordCount) override;

 private:
  RatingNudgeStore& store_;
  TaggedLogger log_;
  const WallClock& clock_;
};

}  // namespace app
