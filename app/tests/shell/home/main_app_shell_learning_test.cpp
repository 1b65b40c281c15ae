// The home shell's passive learning: built at a sign-in whose account has
// the flag on (or once the flag arrives), attached to the dictation's hooks
// and the overlay's undo action, and dropped with the account at sign-out,
// so that the next account starts with an instance of its own. Over the
// real registry, a scripted backend on loopback for the user info and the
// program's dictation world over a fake engine link.
#include "app/shell/home/main_app_shell.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/account/auth/auth_repository.h"
#include "app/dictation/dictation_world.h"
#include "app/injection/orchestrator/injection_world.h"
#include "app/overlay/overlay_engine.h"
#include "app/postedit/learning/passive_learning_hooks.h"
#include "app/postedit/learning/passive_learning_world.h"
#include "app/postedit/observability/edit_observability.h"
#include "app/shell/home/user_scoped_reset.h"
#include "app/store/db/secure_storage.h"
#include "app/targets/citrix/citrix_channel.h"
#include "app/targets/ehr_target_world.h"
#include "app/targets/system_check/system_check_controller.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/shell/support/fake_link_dictation.h"
#include "app/tests/shell/support/registration_world.h"
#include "app/tests/store/db/support/run_task.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;

constexpr const char* kUserInfo = "/v1/tarvik/tarvik_user/user_info";

std::string userInfo(std::int64_t account, bool learning, bool observation) {
  return std::string(R"({"user_profile":{"tarvik_account_id":)") + std::to_string(account) +
         R"(,"email":"dr@clinic.health","user_pin_set":true},"feature_flags":{"tarvik_dareduziv_passive_learning":)" +
         (learning ? "true" : "false") + R"(,"tarvik_dareduziv_edit_observability":)" +
         (observation ? "true" : "false") + "}}";
}

class MainAppShellLearningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.useBackend(server.baseUrl());
    ASSERT_EQ(world.registerAll(), nullptr);
    shell = link.shell(world);
    shell->providePassiveLearning(world.registry, world.tasks, world.scheduler);
  }
  void TearDown() override {
    shell.reset();
    EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; })) << "a task never ended";
  }

  SecureStorage& secure() { return world.registry.get<SecureStorage>(); }
  // The account's user info, loaded as a sign-in loads it.
  void loadUserInfo(std::int64_t account, bool learning, bool observation = false) {
    secure().write("jwt_token", "user-token");
    secure().write("tarvik_account_id", std::to_string(account));
    ScriptedReply reply;
    reply.body = userInfo(account, learning, observation);
    server.script(kUserInfo, reply);
    ASSERT_TRUE(awaitTask(world.registry.get<AuthRepository>().getUserInfo()).value().ok());
  }
  void signIn(std::int64_t account, bool learning, bool observation = false) {
    loadUserInfo(account, learning, observation);
    shell->models().appRouter().go("/");
  }
  void signOut() {
    shell->invalidateUserScopedProviders();
  }
  PassiveLearningHooks& hooks() { return shell->dictation()->passiveLearning(); }
  OverlayLearnUndoSlot& undoSlot() {
    return world.registry.get<DesktopOverlayEngine>().handlerSlots().onUndoPassiveLearn;
  }
  // Built, attached to the dictation and reached by the overlay's Undo.
  void expectWired() {
    ASSERT_NE(shell->passiveLearning(), nullptr);
    EXPECT_EQ(hooks().attached(), shell->passiveLearning()->shared());
    EXPECT_TRUE(undoSlot().undoLastLearnBatch);
    EXPECT_TRUE(shell->passiveLearning()->learning().isActive());
  }

  ScriptedHttpServer server;
  RegistrationWorld world;
  FakeLinkDictation link;
  std::unique_ptr<MainAppShell> shell;
};

TEST_F(MainAppShellLearningTest, ASignInWithTheFlagOnBuildsTheAccountsLearningAndSignOutDropsIt) {
  EXPECT_EQ(shell->passiveLearning(), nullptr) << "before sign-in";
  signIn(42, true);
  expectWired();
  const std::weak_ptr<PassiveLearning> first = shell->passiveLearning()->shared();

  signOut();
  EXPECT_EQ(shell->passiveLearning(), nullptr);
  EXPECT_EQ(hooks().attached(), nullptr) << "the dictation still reaches the old account's learning";
  EXPECT_FALSE(undoSlot().undoLastLearnBatch) << "the overlay's Undo still reaches the old account";
  EXPECT_TRUE(first.expired()) << "the old account's instance outlived its sign-out";

  signIn(7, true);
  expectWired();
}

TEST_F(MainAppShellLearningTest, WithTheFlagOffNothingIsBuiltUntilTheFlagArrives) {
  signIn(42, false);
  EXPECT_EQ(shell->passiveLearning(), nullptr);
  EXPECT_EQ(hooks().attached(), nullptr);
  EXPECT_FALSE(undoSlot().undoLastLearnBatch);

  // The next user-info reply turns it on for this account.
  loadUserInfo(42, true);
  expectWired();

  // Turned off again: the instance stays, inactive.
  loadUserInfo(42, false);
  ASSERT_NE(shell->passiveLearning(), nullptr);
  EXPECT_FALSE(shell->passiveLearning()->learning().isActive());
}

TEST_F(MainAppShellLearningTest, OpeningTheSystemCheckSuspendsTheAccountsLearning) {
  signIn(42, true);
  ASSERT_NE(shell->passiveLearning(), nullptr);
  PassiveLearning& learning = shell->passiveLearning()->learning();
  hooks().onInjection(InjectCommitEvent(), InjectionResult({.success = true,
                                                            .trackedWindows = {RecentEditWindow(
                                                                {.focusKey = U"gedit:note"})}}));
  ASSERT_TRUE(waitUntil([&] { return learning.observations().size() == 1; }))
      << "the commit never reached the account's learning";

  shell->models().appRouter().go("/account/diagnostics");
  ASSERT_TRUE(shell->models().diagnosticsRoute().value());
  EXPECT_TRUE(learning.observations().empty());
  EXPECT_FALSE(learning.isActive());
  EXPECT_EQ(world.countMessages("Suspended passive learning (diagnostics_session): droppedObservations=1 "
                                "droppedCandidates=0"),
            1u);
  // Leaving the page ends the check's watch at its next pause; a watch left
  // asleep on the fake clock would never end.
  shell->models().appRouter().go("/");
  ASSERT_FALSE(shell->models().diagnosticsRoute().value());
  link.clock.advance(SystemCheckController::kWatchPause);
}

// The account's edit observation: built while its flag is on, it hears the
// engine's commits and the ledger's windows of the shell's dictation and
// passive learning's reads; sign-out drops its watches unsent, and an
// account without passive learning has it read the fields itself.
TEST_F(MainAppShellLearningTest, EditObservationFollowsTheAccountsFlagAndHearsTheDictation) {
  shell->provideEditObservability(world.registry, world.tasks);
  EXPECT_EQ(shell->editObservability(), nullptr) << "before sign-in";
  signIn(42, true, true);
  EditObservability* controller = shell->editObservability();
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(world.countMessages("Edit observability reading fields itself: passive learning unavailable"), 0u);

  link.client.commits.publish(InjectCommitEvent({.commitId = U"c-1", .text = U"Words.", .sessionId = U"engine-session"}));
  shell->dictation()->injection().ledger().windowStream().publish(
      RecentEditWindow({.id = U"rew_1", .start = 0, .afterText = U"Words.",
                        .source = RecentEditSource::dareduzivCommit, .commitId = U"c-1", .focusKey = U"gedit:note"}));
  ASSERT_TRUE(waitUntil([&] { return controller->state()->activeWatches.find(Text(U"gedit:note")) != nullptr; }))
      << "the dictation never reached the account's edit observation";

  signOut();
  EXPECT_EQ(shell->editObservability(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return world.tasks.running() == 0; }));
  for (const SeenRequest& request : server.requests()) {
    EXPECT_EQ(request.path.find("edit_observations"), std::string::npos) << "the old account's watch was sent";
  }

  signIn(7, false, true);
  ASSERT_NE(shell->editObservability(), nullptr);
  EXPECT_EQ(world.countMessages("Edit observability reading fields itself: passive learning unavailable"), 1u);
  // The flag going off drops it.
  loadUserInfo(7, false, false);
  EXPECT_EQ(shell->editObservability(), nullptr);
}

// With a desktop program whose remote-session bridge links: the watch of a
// dictated field names the recognition provider the engine last reported
// connected, and a read of the field while the dictation goes to the remote
// session tells its surface as the session's.
class EditObservationSurfaceTest : public MainAppShellLearningTest {
 protected:
  void SetUp() override {
    session.setMethodCallHandler([](uiruntime::MethodCall call, uiruntime::MethodReply reply) {
      if (call.method == "getConnectionInfo") {
        reply.send(uiruntime::MethodResult::success(uiruntime::ChannelValue(uiruntime::ChannelMap{{"connected", true}})));
        return;
      }
      reply.send(call.method == "connect" || call.method == "isAvailable" || call.method == "ping"
                     ? uiruntime::MethodResult::success(true)
                     : uiruntime::MethodResult::notImplemented());
    });
    world.hostMessenger = &messenger;
    MainAppShellLearningTest::SetUp();
  }
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel session{messenger, uiruntime::MessengerSide::Host, std::string(CitrixChannel::kChannel)};
};

TEST_F(EditObservationSurfaceTest, TheWatchNamesTheConnectedProviderAndTheRemoteSessionsSurface) {
  shell->provideEditObservability(world.registry, world.tasks);
  signIn(42, false, true);
  EditObservability* controller = shell->editObservability();
  ASSERT_NE(controller, nullptr);
  const auto watch = [&]() -> const EditObservation* {
    return controller->state()->activeWatches.find(Text(U"gedit:note"));
  };

  link.client.handleText(R"({"type":"stt.status","payload":{"state":"connected","reason":"AssemblyAI"}})");
  link.client.commits.publish(InjectCommitEvent({.commitId = U"c-1", .text = U"Words.", .sessionId = U"s"}));
  shell->dictation()->injection().ledger().windowStream().publish(
      RecentEditWindow({.id = U"rew_1", .start = 0, .afterText = U"Words.",
                        .source = RecentEditSource::dareduzivCommit, .commitId = U"c-1", .focusKey = U"gedit:note"}));
  ASSERT_TRUE(waitUntil([&] { return watch() != nullptr; }));
  EXPECT_EQ((*watch())->sttProvider, std::optional<Text>(U"assemblyai"));

  DareduzivTarget& target = world.registry.get<EhrTargetWorld>().target();
  ASSERT_TRUE(runTask(target.connectRemoteSession()));
  ASSERT_EQ(target.state()->mode, TextAutomationMode::citrix);
  link.clock.advance(std::chrono::seconds(5));
  controller->onFieldRead(FocusedTextInfo({.text = U"Words.",
                                           .caret = 6,
                                           .selectionStart = 6,
                                           .selectionEnd = 6,
                                           .focusKey = U"gedit:note",
                                           .textPattern = true,
                                           .isTextField = true}),
                          EditObservationMode::warmHeartbeat,
                          TimePoint::utc(std::chrono::duration_cast<std::chrono::microseconds>(
                                             link.clock.wallNow().time_since_epoch())
                                             .count()));
  EXPECT_EQ((*watch())->surfaceFamily, std::optional<Text>(U"citrix:textPattern"));
}

}  // namespace
}  // namespace app::test
