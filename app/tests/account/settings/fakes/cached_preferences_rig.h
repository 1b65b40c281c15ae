#pragma once
// The signed-in account's preference cache over the real store, and its
// push over a remote the test answers call by call.
#include <cstdint>

#include "app/account/settings/preferences_local_data_source.h"
#include "app/core/failures/error_mapper.h"
#include "app/tests/account/settings/fakes/answered_remote.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app::test {

class CachedPreferencesRig {
 protected:
  explicit CachedPreferencesRig(std::int64_t accountId) { s.signIn(accountId); }

  SignedInStore s;
  RecordedLogging logging;
  // The box needs the open store.
  bool opened = (s.init(), true);
  UserScopedBox<UserPreferenceEntity> box{s.store, s.secure};
  PreferencesLocalDataSource local{box, s.secure, logging.service};
  ErrorMapper mapper{logging.service};
  ApiRunner runner{mapper, logging.service};
  AnsweredRemote remote;
  CachedPreferencesRepository repository{remote, runner, local, logging.service};
};

}  // namespace app::test
