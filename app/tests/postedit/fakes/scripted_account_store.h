#pragma once
// The cached account record as a test scripts it: the record, the
// signed-in account, a read failure, and the store's change listeners told
// when the test puts a new record in place.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/postedit/account_background_edit_setting.h"

namespace app::test {

class ScriptedAccountStore final : public AccountRecordStore {
 public:
  std::optional<CachedAccountRecord> readRecord() override {
    if (failure) throw std::runtime_error(*failure);
    return record;
  }
  std::optional<std::int64_t> currentAccountId() override { return accountId; }
  uiruntime::ListenerId listenToChanges(std::function<void()> listener) override {
    return listeners.add(std::move(listener));
  }
  void stopListening(uiruntime::ListenerId id) override { listeners.remove(id); }

  // Puts a new record in place and tells the listeners.
  void cache(std::optional<CachedAccountRecord> next) {
    record = std::move(next);
    listeners.notify();
  }

  std::optional<CachedAccountRecord> record;
  std::optional<std::int64_t> accountId = 7;
  std::optional<std::string> failure;
  uiruntime::Listeners<> listeners;
};

}  // namespace app::test
