#pragma once
// The signed-in account's profile as cached in the local store: one row per
// account, replaced at every successful user-info fetch. The row keeps
// neither the provider's names nor the facility ids.
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/db/entities.h"
#include "app/store/db/user_scoped_box.h"
#include "app/store/records/account_records.h"

namespace app {

class LoggingService;
class WallClock;

class UserProfileLocalDS {
 public:
  UserProfileLocalDS(UserScopedBox<UserProfileEntity>& box, LoggingService& logging, const WallClock& clock)
      : box_(box), logging_(logging), clock_(clock) {}

  // The cached profile of the signed-in account; none without a row.
  QCoro::Task<Outcome<std::optional<UserProfile>>> getCachedProfile();
  // Writes `profile` over the account's row (a new row only when it has
  // none); the failure "Failed to cache profile: <error>".
  QCoro::Task<Outcome<Unit>> cacheProfile(const UserProfile& profile);

 private:
  UserScopedBox<UserProfileEntity>& box_;
  LoggingService& logging_;
  const WallClock& clock_;
};

UserProfileEntity profileEntityOf(const UserProfile& profile);
UserProfile profileFromCachedRow(const UserProfileEntity& row);

}  // namespace app
