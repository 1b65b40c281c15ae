#pragma once
// What the hotkeys, the handheld microphones and the account repository see
// of the server preferences: the cache (PreferencesLocalDataSource), the
// push (CachedPreferencesRepository) and the user-info writer
// (CachedPreferencesWriter).
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/failures/failures.h"
#include "base/json.h"

namespace app {

// The cached server preferences, as the preference sync leaves them in the
// local store. The hotkeys read theirs from here and drop it after a local
// change, so that the local rows hold until the next sync brings the
// server's copy back.
struct CachedPreference {
  std::string name;
  base::Json value;
};

class PreferencesLocalDS {
 public:
  virtual ~PreferencesLocalDS() = default;
  // Every cached preference; empty while the local store is closed.
  virtual std::vector<CachedPreference> readAll() = 0;
  // Drops the cached copy of one preference; none cached is no error.
  virtual void remove(std::string_view name) = 0;
};

// Writes one user preference on the server. `updateLocalCache` false: the
// cached copy is left as it is.
class PreferencesRepository {
 public:
  virtual ~PreferencesRepository() = default;
  virtual QCoro::Task<Outcome<Unit>> updatePreference(std::string name, base::Json value, bool updateLocalCache) = 0;
};

// The user-info reply's preferences, written into the cache only while its
// change counter still equals the snapshot taken before the request.
class PreferencesWriter {
 public:
  virtual ~PreferencesWriter() = default;
  // The cache's change counter; none when it has none to offer.
  virtual std::optional<std::uint64_t> changeCounter() const = 0;
  virtual QCoro::Task<Outcome<Unit>> writePreferences(base::Json preferences,
                                                      std::optional<std::uint64_t> snapshot) = 0;
};

}  // namespace app
