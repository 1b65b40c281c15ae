#include "app/store/records/rating_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(DareduzivFeedbackDraft);
APP_RECORD_INSTANCE(DareduzivRating);
APP_RECORD_INSTANCE(RatingNudgeState);
APP_RECORD_INSTANCE(RatingNudgeVerdict);

RatingNudgeState readRatingNudgeState(const PreferenceReader& preferences) {
  return RatingNudgeState({
      .sessionsSinceNudge = preferences.readInt(kRatingNudgeSessionCountKey).value_or(0),
      .lastShownDateKey = preferences.readText(kRatingNudgeLastShownDateKey),
      .isOptedOut = preferences.readBool(kRatingNudgeOptedOutKey).value_or(false),
      .isForcedAlways = preferences.readBool(kRatingNudgeForceAlwaysKey).value_or(false),
  });
}

}  // namespace app
