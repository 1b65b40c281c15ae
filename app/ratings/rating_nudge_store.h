#pragma once
// The rating nudge's four preferences, each access a named storage
// operation: a failure is logged by the storage runner and returned, never
// thrown.
#include <cstdint>
#include <string>

#include "app/core/preferences/local_preferences.h"
#include "app/ratings/storage_runner.h"
#include "app/store/records/rating_records.h"

namespace app {

class RatingNudgeStore {
 public:
  RatingNudgeStore(LocalPreferences& preferences, StorageRunner& runner) : preferences_(preferences), runner_(runner) {}

  // A preference of another kind reads as its default.
  Outcome<RatingNudgeState> readRatingNudgeState();
  Outcome<Unit> recordQualifyingSession(std::int64_t count);
  // The day, then the count back to 0.
  Outcome<Unit> recordNudgeShown(const std::string& dayKey);
  Outcome<Unit> setNudgeOptedOut();

 private:
  LocalPreferences& preferences_;
  StorageRunner& runner_;
};

}  // namespace app
