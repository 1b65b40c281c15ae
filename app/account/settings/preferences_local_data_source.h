#pragma once
// The signed-in account's server preferences as cached in the local store,
// with a revision raised (and announced) on every change and a count of the
// pushes under way. A snapshot writer takes writeToken() before its request
// and writes the reply only while the token is unchanged, so that a reply
// older than a local change, or overlapping a push, never overwrites it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/account/preference_readouts.h"
#include "app/account/settings/preference_seams.h"
#include "app/store/db/entities.h"
#include "app/store/db/user_scoped_box.h"
#include "app/store/records/preference_records.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LoggingService;
class SecureStorage;

// A row of the cache for `preference` (its value as JSON text); the account
// id is left for the user-scoped box to stamp.
UserPreferenceEntity userPreferenceEntityFromPreference(const Preference& preference, std::int64_t id = 0);

// The first entry with that name, none when there is none.
std::optional<Preference> findPreference(const Preferences& preferences, std::string_view name);

class PreferencesLocalDataSource final : public PreferencesLocalDS, public CachedPreferenceSource {
 public:
  using ChangeListener = uiruntime::Listeners<std::uint64_t>;

  PreferencesLocalDataSource(UserScopedBox<UserPreferenceEntity>& box, SecureStorage& secureStorage,
                             LoggingService& logging);

  // Every cached preference of the signed-in account; empty while signed
  // out. A value that is not JSON reads as null, with a warning.
  Preferences readPreferences();
  void replaceAll(const Preferences& preferences);
  // Replaces the row of that name in place, or adds one.
  void upsert(const Preference& preference);
  void remove(std::string_view name) override;
  std::optional<UserPreferenceEntity> findEntityByName(std::string_view name);

  void beginPush();
  void endPush();
  // None while a push is under way, else the revision.
  std::optional<std::uint64_t> writeToken() const;
  bool isForSignedInAccount() const;
  std::uint64_t revision() const { return revision_; }
  int pushesInFlight() const { return pushesInFlight_; }

  // Each change announces the new revision; none after close().
  uiruntime::ListenerId listen(ChangeListener::Callback listener) { return changes_.add(std::move(listener)); }
  void unlisten(uiruntime::ListenerId id) { changes_.remove(id); }
  void close();

  // The account the cache was last filled for in this run (none before).
  std::optional<std::int64_t> filledForAccountId() const { return ownerAccountId_; }

  // The hotkeys' and the read-outs' views of the same rows.
  std::vector<CachedPreference> readAll() override;
  std::optional<std::vector<UserPreferenceEntity>> cachedPreferenceEntities() const override;

 private:
  void notifyChanged();

  UserScopedBox<UserPreferenceEntity>& box_;
  SecureStorage& secureStorage_;
  LoggingService& logging_;
  ChangeListener changes_;
  bool closed_ = false;
  std::uint64_t revision_ = 0;
  int pushesInFlight_ = 0;
  std::optional<std::int64_t> ownerAccountId_;
};

}  // namespace app
