/*
 * Keeps one boolean, the account's background edit choice, in step with a cached record. The
 * cache's rows become a JSON object tagged with the account they were filled for, and the setting
 * compares that tag with the signed-in account before it uses the value. Construction subscribes
 * and takes the first reading; later change announcements read again through the same method, and
 * listeners are told only when the boolean differs.
 */
#include "app/postedit/account_background_edit_setting.h"

#include <exception>

#include "app/account/preference_readouts.h"
#include "app/account/settings/preferences_local_data_source.h"
#include "app/core/logging/logging_service.h"
#include "app/store/db/secure_storage.h"

namespace app {

namespace {

// Rows already read, handed to the cache's own reading of values.
class ReadRows final : public CachedPreferenceSource {
 public:
  explicit ReadRows(std::vector<UserPreferenceEntity> rows) : rows_(std::move(rows)) {}
  std::optional<std::vector<UserPreferenceEntity>> cachedPreferenceEntities() const override { return rows_; }

 private:
  std::vector<UserPreferenceEntity> rows_;
};

}  // namespace

std::optional<CachedAccountRecord> CachedPreferencesAccountRecords::readRecord() {
  std::optional<std::vector<UserPreferenceEntity>> rows = cache_.cachedPreferenceEntities();
  if (!rows || rows->empty()) return std::nullopt;
  // The rows are the signed-in account's, but only a fill of this run makes
  // them its current choice (rows left from before may be stale).
  const std::optional<std::int64_t> owner = cache_.filledForAccountId();
  // The rows are moved out here, so `rows` must not be used after this line.
  const std::optional<Preferences> read = readCachedPreferences(ReadRows(std::move(*rows)), logging_);
  if (!read) return std::nullopt;
  base::Json preferences = base::Json::object();
  for (const Preference& preference : (*read)->entries) {
    const std::string name = toUtf8(preference->name);
    // Rows of one name with true and then false leave true, since the second finds the name
    // present.
    if (!preferences.contains(name)) preferences[name] = preference->value.get();
  }
  return CachedAccountRecord{.accountId = owner, .preferences = std::move(preferences)};
}

std::optional<std::int64_t> CachedPreferencesAccountRecords::currentAccountId() { return secure_.accountId(); }

uiruntime::ListenerId CachedPreferencesAccountRecords::listenToChanges(std::function<void()> listener) {
  return cache_.listen([listener = std::move(listener)](std::uint64_t) { listener(); });
}

void CachedPreferencesAccountRecords::stopListening(uiruntime::ListenerId id) { cache_.unlisten(id); }

AccountBackgroundEditSetting::AccountBackgroundEditSetting(std::function<AccountRecordStore*()> store,
                                                           LoggingService& logging)
    : store_(std::move(store)), logging_(logging) {
  AccountRecordStore* found = store_ ? store_() : nullptr;
  if (found != nullptr) {
    // The subscription id belongs to this store, so the destructor must unsubscribe from it
    // whatever `store_` answers by then.
    listening_to_ = found;
    subscription_ = found->listenToChanges([this] { onStoreChanged(); });
  }
  // At the start no reading counts as off; later, a missing reading keeps the value held.
  on_ = readAccountSnapshot().value_or(false);
}

AccountBackgroundEditSetting::~AccountBackgroundEditSetting() {
  // The callback captures `this`, so it must be removed before the object goes.
  if (listening_to_ != nullptr && subscription_) listening_to_->stopListening(*subscription_);
}

std::optional<bool> AccountBackgroundEditSetting::readAccountSnapshot() {
  AccountRecordStore* store = store_ ? store_() : nullptr;
  if (store == nullptr) return std::nullopt;
  try {
    const std::optional<CachedAccountRecord> record = store->readRecord();
    if (!record) return std::nullopt;
    // Another account's record says nothing of this account's choice; the
    // value held so far may be that other account's, so it goes too.
    if (store->currentAccountId() != record->accountId) return false;
    if (!record->preferences || !record->preferences->is_object()) return false;
    const auto found = record->preferences->find(std::string(kPreference));
    if (found == record->preferences->end() || !found->is_boolean()) return false;
    return found->get<bool>();
  } catch (const std::exception& error) {
    logging_.warning("Account snapshot read failed: " + std::string(error.what()), kTag,
                     LogDetails{.code = "prefs_load_failed",
                                .context = {},
                                .data = {{"source", LogValue(std::string("account"))}, {"entity", LogValue(std::string(kPreference))}},
                                .error = std::current_exception(),
                                .stackTrace = {}});
    return std::nullopt;
  }
}

void AccountBackgroundEditSetting::onStoreChanged() {
  const std::optional<bool> reading = readAccountSnapshot();
  // None leaves the choice alone, while false replaces it. With `on_` true, a failed read changes
  // nothing, but a record lacking the preference turns it off and notifies.
  if (!reading || *reading == on_) return;
  // Set before notifying, so a listener that calls backgroundEditOn() sees the new value.
  on_ = *reading;
  listeners_.notify(on_);
}

}  // namespace app
