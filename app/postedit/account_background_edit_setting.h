#pragma once
// Whether background editing of dictated text is on for the signed-in
// account: the preference "dareduziv_background_edit" of the locally cached
// account record, followed as the record store changes. A record that is
// not the signed-in account's (left by another account, or not filled in
// this run) reads as off, never as that account's choice; the account
// page's switch reads the same cache by the same rule.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/postedit/background_post_edit_service.h"
#include "base/json.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

class LoggingService;
class PreferencesLocalDataSource;
class SecureStorage;

// The cached account record as the setting reads it.
struct CachedAccountRecord {
  // Whose record it is: the account it was filled for in this run, none
  // before that.
  std::optional<std::int64_t> accountId;
  // The record's user preferences by name; none when it holds none.
  std::optional<base::Json> preferences;
};

// The store of the cached account record.
class AccountRecordStore {
 public:
  virtual ~AccountRecordStore() = default;
  // The cached record, none when nothing is cached; throws when the read
  // fails.
  virtual std::optional<CachedAccountRecord> readRecord() = 0;
  // The signed-in account ("tarvik_account_id"), none when signed out.
  virtual std::optional<std::int64_t> currentAccountId() = 0;
  virtual uiruntime::ListenerId listenToChanges(std::function<void()> listener) = 0;
  virtual void stopListening(uiruntime::ListenerId id) = 0;
};

// The program's store: the signed-in account's rows of the local preference
// cache, read as one record (the first row of a name counts; a value that
// is not JSON reads as null, with the cache's warning) of the account the
// cache was filled for in this run, changing as the cache announces.
class CachedPreferencesAccountRecords final : public AccountRecordStore {
 public:
  CachedPreferencesAccountRecords(PreferencesLocalDataSource& cache, SecureStorage& secure, LoggingService& logging)
      : cache_(cache), secure_(secure), logging_(logging) {}

  // None while nothing of the signed-in account is cached (or signed out).
  std::optional<CachedAccountRecord> readRecord() override;
  std::optional<std::int64_t> currentAccountId() override;
  uiruntime::ListenerId listenToChanges(std::function<void()> listener) override;
  void stopListening(uiruntime::ListenerId id) override;

 private:
  PreferencesLocalDataSource& cache_;
  SecureStorage& secure_;
  LoggingService& logging_;
};

class AccountBackgroundEditSetting final : public BackgroundEditSetting {
 public:
  static constexpr std::string_view kTag = "BackgroundEditSetting";
  static constexpr std::string_view kPreference = "dareduziv_background_edit";

  // `store` answers the store when there is one (null otherwise).
  AccountBackgroundEditSetting(std::function<AccountRecordStore*()> store, LoggingService& logging);
  ~AccountBackgroundEditSetting() override;
  AccountBackgroundEditSetting(const AccountBackgroundEditSetting&) = delete;
  AccountBackgroundEditSetting& operator=(const AccountBackgroundEditSetting&) = delete;

  bool backgroundEditOn() const override { return on_; }
  uiruntime::ListenerId listen(std::function<void(bool)> listener) { return listeners_.add(std::move(listener)); }
  bool unlisten(uiruntime::ListenerId id) { return listeners_.remove(id); }

  // None without a store, without a record or when the read fails (a
  // warning); false for another account's record or one without a boolean
  // preference; else the preference.
  std::optional<bool> readAccountSnapshot();

 private:
  void onStoreChanged();

  std::function<AccountRecordStore*()> store_;
  LoggingService& logging_;
  AccountRecordStore* listening_to_ = nullptr;
  std::optional<uiruntime::ListenerId> subscription_;
  bool on_ = false;
  uiruntime::Listeners<bool> listeners_;
};

}  // namespace app
