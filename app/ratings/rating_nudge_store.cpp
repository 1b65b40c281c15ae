/*
 * Reads and writes the nudge's state in the local preferences, with each operation run by name
 * through the storage runner, which turns its result into an Outcome. Reading goes through an
 * adapter that yields no value for a preference of the wrong kind, so one bad entry does not fail
 * the whole read.
 */
#include "app/ratings/rating_nudge_store.h"

#include "app/store/records/json_fields.h"

namespace app {
namespace {

// The local preferences as the nudge's reader sees them: a value of
// another kind is none.
class LocalPreferenceReader final : public PreferenceReader {
 public:
  explicit LocalPreferenceReader(const LocalPreferences& preferences) : preferences_(preferences) {}
  std::optional<std::int64_t> readInt(std::string_view key) const override {
    const std::optional<base::Json> value = preferences_.read(key);
    return value ? exactIntegerOf(*value) : std::nullopt;
  }
  std::optional<bool> readBool(std::string_view key) const override {
    const std::optional<base::Json> value = preferences_.read(key);
    // The kind is tested before the conversion, so a number or text stored under the key counts as
    // absent.
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
  }
  std::optional<Text> readText(std::string_view key) const override {
    const std::optional<base::Json> value = preferences_.read(key);
    if (!value || !value->is_string()) return std::nullopt;
    return toText(value->get<std::string>());
  }

 private:
  const LocalPreferences& preferences_;
};

}  // namespace

Outcome<RatingNudgeState> RatingNudgeStore::readRatingNudgeState() {
  // The app:: qualifier is needed: inside the class the bare name would find this method instead
  // of the free function.
  return runner_.run<RatingNudgeState>("readRatingNudgeState",
                                       [this] { return app::readRatingNudgeState(LocalPreferenceReader(preferences_)); });
}

// Takes the new total, not an increment; the policy has already added the session.
Outcome<Unit> RatingNudgeStore::recordQualifyingSession(std::int64_t count) {
  return runner_.run("recordQualifyingSession",
                     [this, count] { preferences_.write(kRatingNudgeSessionCountKey, base::Json(count)); });
}

Outcome<Unit> RatingNudgeStore::recordNudgeShown(const std::string& dayKey) {
  return runner_.run("recordNudgeShown", [this, &dayKey] {
    // The day goes first: if the second write throws, the stored day still prevents another nudge
    // on that date.
    preferences_.write(kRatingNudgeLastShownDateKey, base::Json(dayKey));
    preferences_.write(kRatingNudgeSessionCountKey, base::Json(0));
  });
}

Outcome<Unit> RatingNudgeStore::setNudgeOptedOut() {
  return runner_.run("setNudgeOptedOut", [this] { preferences_.write(kRatingNudgeOptedOutKey, base::Json(true)); });
}

}  // namespace app
