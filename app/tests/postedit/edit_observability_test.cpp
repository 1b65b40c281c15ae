// The edit-observation provider reads the signed-in account's flag at each
// read: the controller exists, in its first state, only while it is on.
#include "app/postedit/edit_observability.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "app/store/records/uuid_source.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_link.h"

namespace app {
namespace {

// The account's flags with just the observation switch set; other fields keep their defaults.
FeatureFlag flags(bool editObservability) {
  return FeatureFlag({.editObservabilityEnabled = editObservability});
}

// Drops each batch and answers success, so a controller can be built without a backend.
class NoUploads final : public EditObservationUploader {
 public:
  DeferredTask<Unit> postBatch(EditObservationBatch) override {
    return DeferredTask<Unit>([]() -> QCoro::Task<Outcome<Unit>> { co_return Outcome<Unit>(Unit{}); });
  }
};

// The factory captures this object's address, so it must stay in place and outlive the provider
// that holds the factory. Both tests declare it before the provider for that reason.
struct Controllers {
  test::FakeEngineClock clock;
  test::RecordedLogging logs;
  RandomUuidSource uuids;
  NoUploads uploads;
  int built = 0;
  EditObservabilityProvider::Factory factory() {
    return [this] {
      // Counts builds, so a test can tell a kept controller from a new one in the same state.
      ++built;
      return std::make_shared<EditObservability>(
          EditObservabilityDeps{.uploader = uploads, .clock = clock, .uuids = uuids, .logging = logs.service}, true,
          false);
    };
  }
};

TEST(EditObservabilityProvider, BuildsTheControllerOnlyWhileTheAccountsFlagIsOn) {
  struct Case {
    const char* name;
    std::optional<FeatureFlag> flags;
    bool built;
  };
  const std::array cases{Case{"nobody signed in", std::nullopt, false}, Case{"flag off", flags(false), false},
                         Case{"flag on", flags(true), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Controllers controllers;
    EditObservabilityProvider provider([&] { return c.flags; }, controllers.factory());
    EditObservability* controller = provider.read();
    ASSERT_EQ(controller != nullptr, c.built);
    // The null cases have passed by now and have no state to look at.
    if (controller == nullptr) continue;
    EXPECT_EQ(controller->state(), EditObservationState(EditObservationStateFields{}));
  }
}

TEST(EditObservabilityProvider, KeepsItsControllerAcrossReadsAndDropsItWhenTheFlagGoesOff) {
  Controllers controllers;
  std::optional<FeatureFlag> current = flags(true);
  // The lambda holds `current` by reference, so assigning to it changes what the next read sees.
  EditObservabilityProvider provider([&] { return current; }, controllers.factory());
  EditObservability* first = provider.read();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(provider.read(), first);
  EXPECT_EQ(controllers.built, 1);
  current = flags(false);
  // The provider learns of the change by calling the lambda, so this read is what makes it let go
  // of the first controller.
  EXPECT_EQ(provider.read(), nullptr);
  current = flags(true);
  ASSERT_NE(provider.read(), nullptr);
  // The count proves the rebuild. Comparing addresses would not, since a new controller may be
  // allocated where the old one was.
  EXPECT_EQ(controllers.built, 2);
  // Without a source the flags are not known; without a factory nothing is
  // built.
  EXPECT_EQ(EditObservabilityProvider({}, controllers.factory()).read(), nullptr);
  EXPECT_EQ(EditObservabilityProvider([] { return flags(true); }, {}).read(), nullptr);
}

}  // namespace
}  // namespace app
