#pragma once
// Pushes one changed preference to the account. The cache takes the new
// value at once and gets the account's value back when the server refuses.
// Pushes of one name go out one after another, in the order they were
// made, so the server ends with the newest; a failed push puts back the
// value the account is known to hold, and only while the cache still shows
// what that push wrote: a later push of the same name has moved it on, and
// an earlier failure must not undo the later value.
#include <coroutine>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/api_runner.h"
#include "app/account/settings/preference_seams.h"
#include "app/store/records/preference_records.h"
#include "base/json.h"

namespace app {

class HttpClient;
class LoggingService;
class PreferencesLocalDataSource;

struct PreferenceUpdate {
  std::string preferenceName;
  base::Json value;
};

struct PreferencesUpdateRequest {
  std::vector<PreferenceUpdate> updates;
  // {"updates": [{"preference_name": ..., "value": ...}]}
  base::Json toJson() const;
};

inline constexpr std::string_view kUpdatePreferencesPath = "/v1/tarvik/preferences/update_tarvik_account_preferences";

class PreferencesRemoteDataSource {
 public:
  virtual ~PreferencesRemoteDataSource() = default;
  // Throws when the request fails or the server refuses it.
  virtual QCoro::Task<> updatePreferences(PreferencesUpdateRequest request) = 0;
};

class HttpPreferencesRemoteDataSource final : public PreferencesRemoteDataSource {
 public:
  explicit HttpPreferencesRemoteDataSource(HttpClient& http) : http_(http) {}
  QCoro::Task<> updatePreferences(PreferencesUpdateRequest request) override;

 private:
  HttpClient& http_;
};

class CachedPreferencesRepository final : public PreferencesRepository {
 public:
  CachedPreferencesRepository(PreferencesRemoteDataSource& remote, ApiRunner& runner,
                              PreferencesLocalDataSource& local, LoggingService& logging);

  QCoro::Task<Outcome<Unit>> updatePreference(std::string name, base::Json value, bool updateLocalCache) override;

 private:
  // The pushes of one name: the value the account is known to hold (what
  // the cache showed before the first of them, then each accepted value)
  // and the pushes waiting for their turn.
  struct NameQueue {
    std::optional<Preference> settled;
    int pushes = 0;
    bool sending = false;
    std::deque<std::coroutine_handle<>> waiting;
  };

  struct Turn {
    NameQueue* queue;
    bool await_ready() const noexcept { return !queue->sending; }
    void await_suspend(std::coroutine_handle<> waiter) { queue->waiting.push_back(waiter); }
    void await_resume() const noexcept { queue->sending = true; }
  };

  QCoro::Task<Outcome<Unit>> send(const std::string& name, const base::Json& value);
  void passTurn(NameQueue& queue);
  std::optional<Preference> writeLocalValue(const std::string& name, const base::Json& value);
  void restoreLocalValue(const std::string& name, const std::optional<Preference>& previous);

  PreferencesRemoteDataSource& remote_;
  ApiRunner& runner_;
  PreferencesLocalDataSource& local_;
  LoggingService& logging_;
  std::map<std::string, NameQueue, std::less<>> queues_;
};

}  // namespace app
