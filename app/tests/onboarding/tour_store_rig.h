#pragma once
// The tour status store as the app builds it, over a real store opened in a
// temporary folder with an account signed in.
#include "app/onboarding/tour_progress_store.h"
#include "app/onboarding/ui_interactions.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app::test {

struct TourStoreRig {
  static constexpr std::int64_t kAccount = 41;

  explicit TourStoreRig(UiInteractionRepository& interactions) : progress(rows, interactions, logging.service) {
    store.signIn(kAccount);
  }

  struct OpenedStore : SignedInStore {
    OpenedStore() { init(); }
  };
  OpenedStore store;
  UserScopedBox<TourProgressEntity> rows{store.store, store.secure, &store.recovery};
  RecordedLogging logging;
  LocalTourProgressStore progress;
};

}  // namespace app::test
