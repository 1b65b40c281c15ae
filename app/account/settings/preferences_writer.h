#pragma once
// The user-info reply's preferences written into the cache, only while the
// cache's write token still equals the one taken before the request.
#include "app/account/settings/preference_seams.h"
#include "app/store/records/preference_records.h"

namespace app {

class LoggingService;
class PreferencesLocalDataSource;

// One "user_preferences" list as records; throws std::invalid_argument on
// an item or member of the wrong type.
Preferences preferencesFromJson(const base::Json& list);

class CachedPreferencesWriter final : public PreferencesWriter {
 public:
  CachedPreferencesWriter(PreferencesLocalDataSource& local, LoggingService& logging)
      : local_(local), logging_(logging) {}

  std::optional<std::uint64_t> changeCounter() const override;
  QCoro::Task<Outcome<Unit>> writePreferences(base::Json preferences, std::optional<std::uint64_t> snapshot) override;

 private:
  PreferencesLocalDataSource& local_;
  LoggingService& logging_;
};

}  // namespace app
