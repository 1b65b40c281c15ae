#pragma once
// The tour status store and the onboarding milestones as the app builds
// them, over a real store opened in a temporary folder with an account
// signed in, and a wall clock the test sets.
#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/tour_progress_store.h"
#include "app/onboarding/ui_interactions.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app::test {

class SetClock final : public WallClock {
 public:
  TimePoint now() const override { return time; }
  void setLocal(int year, int month, int day, int hour = 12) {
    time = TimePoint::fromLocalFields(year, month, day, hour).value();
  }
  TimePoint time = TimePoint::fromLocalFields(2025, 3, 1, 12).value();
};

struct TourStoreRig {
  static constexpr std::int64_t kAccount = 41;

  explicit TourStoreRig(UiInteractionRepository& interactions)
      : progress(rows, interactions, logging.service), milestones(milestoneRows, logging.service) {
    store.signIn(kAccount);
  }
  void signOut() { store.secure.delete_("tarvik_account_id"); }

  struct OpenedStore : SignedInStore {
    OpenedStore() { init(); }
  };
  OpenedStore store;
  UserScopedBox<TourProgressEntity> rows{store.store, store.secure, &store.recovery};
  UserScopedBox<OnboardingMilestoneEntity> milestoneRows{store.store, store.secure, &store.recovery};
  RecordedLogging logging;
  LocalTourProgressStore progress;
  LocalOnboardingMilestoneStore milestones;
  SetClock clock;
};

// Records each interaction as "type key"; fails them while `fails`.
class RecordingInteractions final : public UiInteractionRepository {
 public:
  QCoro::Task<Outcome<Unit>> recordUiInteraction(std::string type, std::string key) override {
    posted.push_back(type + " " + key);
    if (fails) co_return makeFailure<NetworkFailure>("offline");
    co_return Unit{};
  }
  bool fails = false;
  std::vector<std::string> posted;
};

}  // namespace app::test
