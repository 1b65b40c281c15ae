// The home shell's update client: built over the registry's update service
// and resolver, reached by the home start-up's three update calls. A test
// binary runs outside any install layout, as a developer build does: the
// calls run and nothing is asked of the backend.
#include "app/shell/home/main_app_shell.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/core/logging/logging_service.h"
#include "app/dictation/dictation_world.h"
#include "app/shell/home/home_view_model.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/shell/support/registration_world.h"
#include "app/updates/update_banners.h"
#include "app/updates/update_dialogs.h"
#include "app/updates/update_world.h"

namespace app::test {
namespace {

using uiruntime::testing::waitUntil;

TEST(MainAppShellUpdatesTest, TheHomeStartUpRestoresStartsAndChecksThroughTheShellsUpdateClient) {
  RegistrationWorld world;
  ASSERT_EQ(world.registerAll(), nullptr);
  MainAppShell shell(world.registry.get<SecureStorage>(), world.registry.get<LoggingService>(), world.scheduler,
                     std::function<void()>{});
  EXPECT_EQ(shell.updates(), nullptr);
  shell.provideUpdates(world.registry, world.tasks, world.scheduler, {});
  UpdateWorld* updates = shell.updates();
  ASSERT_NE(updates, nullptr);
  // Given once: a second call keeps the client the screens already follow.
  shell.provideUpdates(world.registry, world.tasks, world.scheduler, {});
  EXPECT_EQ(shell.updates(), updates);

  shell.models().homeModel().homeFirstFrame();
  ASSERT_TRUE(waitUntil([&] { return world.tasks.running() == 0; }));
  // The restoration started the update service; without a layout the
  // check asks nothing and the flow stays idle.
  EXPECT_TRUE(world.anyMessageStartingWith("UpdateService initialized. Current version: "));
  EXPECT_TRUE(std::holds_alternative<UpdateFlowStateIdle>(updates->flow().state()));
  EXPECT_FALSE(updates->coordinator().activity()->lastCheckAt);
  EXPECT_FALSE(updates->lastUpdateDecision());
  EXPECT_FALSE(updates->updateStaging());

  // The home page's banner follows the client's flow.
  HomeUpdateBanner* banner = shell.updateBanner();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(shell.models().updateBanner(), banner);
  EXPECT_FALSE(banner->shown());
  updates->flow().setReady(PendingUpdate({.updateInfo = UpdateInfo({.version = U"9.9.9"})}));
  EXPECT_TRUE(banner->readyToInstall());
  banner->dismiss();
  EXPECT_EQ(shell.models().homeModel().bannerDismissals()->dismissedReadyVersion, U"9.9.9");
  EXPECT_FALSE(banner->shown());

  // The update dialogs and the account page's check are the screens'.
  ASSERT_NE(shell.updateDialogs(), nullptr);
  EXPECT_EQ(shell.models().updateDialogs(), shell.updateDialogs());
  EXPECT_NE(shell.models().updateCheck(), nullptr);
  EXPECT_EQ(shell.updateDialogs()->dialog(), nullptr);
}

// When the home page says a refused start took a dismissal away, the
// shell's banner works itself out again at once (here over a dismissed
// ready banner: outside an install layout no decision is asked for).
TEST(MainAppShellUpdatesTest, TheBannerFollowsTheHomePagesDismissalsWhenTheyChange) {
  RegistrationWorld world;
  ASSERT_EQ(world.registerAll(), nullptr);
  MainAppShell shell(world.registry.get<SecureStorage>(), world.registry.get<LoggingService>(), world.scheduler,
                     std::function<void()>{});
  shell.provideUpdates(world.registry, world.tasks, world.scheduler, {});
  UpdateWorld* updates = shell.updates();
  ASSERT_NE(updates, nullptr);
  HomeUpdateBanner* banner = shell.updateBanner();
  ASSERT_NE(banner, nullptr);
  updates->flow().setReady(PendingUpdate({.updateInfo = UpdateInfo({.version = U"9.9.9"})}));
  banner->dismiss();
  ASSERT_FALSE(banner->shown());

  HomeViewModel& home = shell.models().homeModel();
  home.bannerDismissals() = HomeBannerDismissals();
  EXPECT_FALSE(banner->shown()) << "nothing said yet";
  emit home.bannerDismissalsChanged();
  EXPECT_TRUE(banner->readyToInstall());
}

}  // namespace
}  // namespace app::test
