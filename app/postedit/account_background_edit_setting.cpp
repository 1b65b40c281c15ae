#include "app/postedit/account_background_edit_setting.h"

#include <exception>

#include "app/core/logging/logging_service.h"

namespace app {

AccountBackgroundEditSetting::AccountBackgroundEditSetting(std::function<AccountRecordStore*()> store,
                                                           LoggingService& logging)
    : store_(std::move(store)), logging_(logging) {
  AccountRecordStore* found = store_ ? store_() : nullptr;
  if (found != nullptr) {
    listening_to_ = found;
    subscription_ = found->listenToChanges([this] { onStoreChanged(); });
  }
  on_ = readAccountSnapshot().value_or(false);
}

AccountBackgroundEditSetting::~AccountBackgroundEditSetting() {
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
  if (!reading || *reading == on_) return;
  on_ = *reading;
  listeners_.notify(on_);
}

}  // namespace app
