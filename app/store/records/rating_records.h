#pragma once
// Dictation ratings and the rating nudge.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/store/enums/session_enums.h"
#include "app/store/records/record.h"

namespace app {

// The rating card's unsent input.
struct DareduzivFeedbackDraftFields {
  List<DareduzivFeedbackCategory> categories{};
  bool punctuationSelected = false;
  Text comment{};
};
APP_RECORD(DareduzivFeedbackDraft, categories, punctuationSelected, comment);

// One rating of a dictation.
struct DareduzivRatingFields {
  Text sessionId{};
  DareduzivSentiment sentiment = DareduzivSentiment::positive;
  Text comment{};
  List<DareduzivFeedbackCategory> categories{};
  std::optional<Text> resolution{};
};
APP_RECORD(DareduzivRating, sessionId, sentiment, comment, categories, resolution);

// The stored state of the rating nudge.
struct RatingNudgeStateFields {
  std::int64_t sessionsSinceNudge = 0;
  // The key of the day on which the nudge last showed.
  std::optional<Text> lastShownDateKey{};
  bool isOptedOut = false;
  // The nudge shows after every session.
  bool isForcedAlways = false;
};
APP_RECORD(RatingNudgeState, sessionsSinceNudge, lastShownDateKey, isOptedOut, isForcedAlways);

// The nudge policy's answer for one finished session.
struct RatingNudgeVerdictFields {
  bool shouldNudge = false;
  std::optional<std::int64_t> sessionsSinceNudge{};
};
APP_RECORD(RatingNudgeVerdict, shouldNudge, sessionsSinceNudge);

// Read access to the local preferences; a key that is absent or holds
// another kind reads as nothing.
class PreferenceReader {
 public:
  virtual ~PreferenceReader() = default;
  virtual std::optional<std::int64_t> readInt(std::string_view key) const = 0;
  virtual std::optional<bool> readBool(std::string_view key) const = 0;
  virtual std::optional<Text> readText(std::string_view key) const = 0;
};

inline constexpr std::string_view kRatingNudgeSessionCountKey = "dareduziv_rating_nudge_session_count";
inline constexpr std::string_view kRatingNudgeLastShownDateKey = "dareduziv_rating_nudge_last_shown_date";
inline constexpr std::string_view kRatingNudgeOptedOutKey = "dareduziv_rating_nudge_opted_out";
inline constexpr std::string_view kRatingNudgeForceAlwaysKey = "dareduziv_rating_nudge_force_always";

// The nudge's state from the local preferences: 0 sessions, no day, and both
// flags false for what is absent.
RatingNudgeState readRatingNudgeState(const PreferenceReader& preferences);

}  // namespace app
