// The EHR tour's start dialog as the program wires it over the signed-in
// user's profile: for a site that runs athena alone, with no EHR window
// open, its bring-forward opens the installation's athena sign-in page and
// its detection says so; without a page it opens the default browser.
#include "app/onboarding/tour_app_seams.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/account/auth/auth_repository.h"
#include "app/onboarding/ehr_target_watch.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/shell/support/registration_world.h"
#include "app/tests/targets/ehr_windows/switcher_rig.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::ChannelList;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;
using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;

constexpr char kSignInPage[] = "https://athena.example.org/login";

class AthenaSignInPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.useBackend(server.baseUrl());
    ASSERT_EQ(world.registerAll(), nullptr);
    world.registry.get<SecureStorage>().write("jwt_token", "user-token");
    world.registry.get<SecureStorage>().write("tarvik_account_id", "42");
    ScriptedReply reply;
    // The site type arrives with spaces around it and the sign-in page is still expected to open,
    // so it has to be recognised despite them.
    reply.body = R"({"user_profile":{"tarvik_account_id":42,"email":"dr@clinic.health","user_pin_set":true,)"
                 R"("site_ehr_types":[" athena_one "]},"feature_flags":{}})";
    server.script("/v1/tarvik/tarvik_user/user_info", reply);
    // The profile is loaded and awaited here so that auth() already knows the site's EHR types
    // when a test asks for them.
    ASSERT_TRUE(awaitTask(auth().getUserInfo()).value().ok());
    // Nothing runs and no browser has a window open.
    rig.channel.replies = {MethodResult::success(ChannelValue(ChannelList{})),
                           MethodResult::success(ChannelValue(ChannelList{})),
                           MethodResult::success(ChannelValue(true))};
  }
  // The detached work uses the rig, which is destroyed with the fixture, so it has to end first.
  void TearDown() override { EXPECT_TRUE(waitUntil([&] { return tasks.running() == 0; })); }

  AuthRepository& auth() { return world.registry.get<AuthRepository>(); }

  ScriptedHttpServer server;
  RegistrationWorld world;
  DetachedTasks tasks;
  SwitcherRig rig;
};

TEST_F(AthenaSignInPageTest, TheBringForwardOpensTheSignInPage) {
  // The first call builds the action and the trailing parentheses run it. Its work goes on as a
  // detached task, so the results are read only after the wait below.
  programBringEhrForward(rig.switcher, &auth(), tasks, kSignInPage)();
  ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
  EXPECT_EQ(rig.launcher.launched(), std::vector<QUrl>{QUrl(QString::fromLatin1(kSignInPage))});
  // The two empty lists from SetUp answer these calls. The third reply stays unused because the
  // page opens through the launcher.
  EXPECT_EQ(rig.methods(), (std::vector<std::string>{"findRunningApps", "findAppsWithOpenWindows"}));
  EXPECT_EQ(rig.lines(), std::vector<std::string>{"Opened the EHR sign-in page in the default browser"});
  EXPECT_EQ(rig.minimized, 1);

  // Detection is given the address separately from the bring-forward, so both have to receive the
  // same page to agree.
  const EhrTargetWatchDeps detection =
      programEhrTargetSources({.auth = &auth(), .logging = rig.logging.service, .athenaSignInAddress = kSignInPage});
  EXPECT_EQ(detection.sources.site().athenaSignInAddress, kSignInPage);
}

TEST_F(AthenaSignInPageTest, WithoutAPageTheDefaultBrowserOpens) {
  programBringEhrForward(rig.switcher, &auth(), tasks)();
  ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
  EXPECT_TRUE(rig.launcher.launched().empty());
  // With no page given, the same two empty answers lead on to a third call, which takes the
  // scripted true, and nothing goes through the launcher.
  EXPECT_EQ(rig.methods(),
            (std::vector<std::string>{"findRunningApps", "findAppsWithOpenWindows", "openDefaultBrowserWindow"}));
  // Leaving the address out gives detection an empty one, which stands for having no page.
  EXPECT_TRUE(programEhrTargetSources({.auth = &auth(), .logging = rig.logging.service})
                  .sources.site()
                  .athenaSignInAddress.empty());
}

}  // namespace
}  // namespace app::test
