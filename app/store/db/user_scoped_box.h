#pragma once
// The account-scoped access to one entity type: every query carries the
// condition "tarvikAccountId equals the signed-in account", every write is
// stamped with that account. There is no unscoped get or remove by id; a
// put that carries the id of another account's object is refused, so that
// one account can never overwrite another's row. Only the removals of the
// sign-out wipe and a count, which reads no object, reach every account.
#include <concepts>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/db/box.h"
#include "app/store/db/local_storage_recovery.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store_errors.h"

namespace app {

template <class T>
concept AccountScopedEntity = requires(T entity) {
  { entity.tarvikAccountId } -> std::convertible_to<std::int64_t>;
};

template <AccountScopedEntity T>
class UserScopedBox {
 public:
  // Throws the store's "not initialized" state error before the open.
  UserScopedBox(ObjectBoxStore& store, SecureStorage& secureStorage, LocalStorageRecovery* recovery = nullptr)
      : box_(store.store().box<T>()), secureStorage_(secureStorage), recovery_(recovery) {}

  std::int64_t requireAccountId() {
    const std::optional<std::int64_t> accountId = secureStorage_.accountId();
    if (!accountId) throw StateError("No authenticated user - cannot access user-scoped data");
    return *accountId;
  }

  Condition scope(std::int64_t accountId) const { return box_.equals("tarvikAccountId", accountId); }
  // A condition on another indexed property, to pass to query().
  Condition equals(std::string_view property, ColumnValue value) const { return box_.equals(property, std::move(value)); }

  Query<T> query(std::optional<Condition> condition = std::nullopt) {
    Condition scoped = scope(requireAccountId());
    if (condition) scoped = scoped && *condition;
    return box_.query(std::move(scoped));
  }

  std::int64_t put(T& entity) {
    const std::int64_t accountId = requireAccountId();
    refuseOtherAccountsObject(entity, accountId);
    entity.tarvikAccountId = accountId;
    const std::function<std::int64_t()> action = [this, &entity] { return box_.put(entity); };
    if (recovery_ == nullptr) return action();
    return recovery_->run(action, std::vector<RecoveryStep<std::int64_t>>{
                                      {{}, {}, RecoveryLogTiming::beforeRetry}});
  }

  // Stamps every entity first, then writes them all in one transaction,
  // without recovery.
  std::vector<std::int64_t> putAll(std::vector<T>& entities) {
    const std::int64_t accountId = requireAccountId();
    for (const T& entity : entities) refuseOtherAccountsObject(entity, accountId);
    for (T& entity : entities) entity.tarvikAccountId = accountId;
    return box_.putMany(entities);
  }

  // Every object of T, of every account.
  std::int64_t removeAll() { return box_.removeAll(); }
  // Every object of T, of every account, that `condition` selects.
  std::int64_t removeAll(const Condition& condition) { return box_.query(condition).remove(); }
  // How many objects of T, of every account, `condition` selects.
  std::int64_t countAll(const Condition& condition) { return box_.query(condition).count(); }
  // The signed-in account's rows replaced by `entities` (stamped with its
  // id) in one transaction.
  std::vector<std::int64_t> replaceAll(std::vector<T>& entities) {
    const std::int64_t accountId = requireAccountId();
    for (const T& entity : entities) refuseOtherAccountsObject(entity, accountId);
    for (T& entity : entities) entity.tarvikAccountId = accountId;
    return box_.replaceMany(scope(accountId), entities);
  }

 private:
  void refuseOtherAccountsObject(const T& entity, std::int64_t accountId) {
    const std::int64_t id = idOf(entity);
    if (id == 0) return;
    const std::optional<T> stored = box_.get(id);
    if (stored && stored->tarvikAccountId != accountId) {
      throw StateError("The object belongs to another account and cannot be written in this one.");
    }
  }

  static std::int64_t idOf(const T& entity) {
    if constexpr (requires { entity.objectBoxId; }) return entity.objectBoxId;
    else return entity.id;
  }

  Box<T>& box_;
  SecureStorage& secureStorage_;
  LocalStorageRecovery* recovery_;
};

}  // namespace app
