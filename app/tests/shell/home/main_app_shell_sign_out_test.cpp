// A dictation running when its account signs out, over the program's
// composition: the real registry on a scripted backend, the account page,
// the dictation world on a fake engine link with the history and the
// tracking events the program keeps. Clinician A dictates and presses
// "Log out" while speaking; clinician B signs in and presses the dictation
// hotkey to stop what is running. What A said is saved under A, with A's
// token, before A's credentials go; nothing of it reaches B: not the
// history, not a tracking event, not B's local store, not the home card.
// With the history refusing A's dictation, it is kept on this machine: a
// sign-out posts it first and asks before it deletes it, and a session
// expiry keeps it for A alone until A signs in again.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/account/account_screen.h"
#include "app/account/signin/sign_in_screens.h"
#include "app/dictation/dareduziv_session_gate.h"
#include "app/dictation/dictation_world.h"
#include "app/history/history_repo.h"
#include "app/history/history_session_records.h"
#include "app/shell/home/home_view_model.h"
#include "app/shell/home/main_app_shell.h"
#include "app/shell/home/shell_session_expiry.h"
#include "app/shell/registration/pending_services.h"
#include "app/store/db/box.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/store.h"
#include "app/store/db/entities.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/user_scoped_box.h"
#include "app/telemetry/analytics.h"
#include "app/telemetry/dareduziv_event_service.h"
#include "app/telemetry/dictation_telemetry.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/shell/support/fake_link_dictation.h"
#include "app/tests/shell/support/registration_world.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

constexpr const char* kFirstWords = "Ann Example reports chest pain since Monday";
constexpr const char* kHistoryPath = "/v1/tarvik/dareduziv/history";

struct Clinician {
  std::int64_t account;
  std::string email;
  std::string token;
};
const Clinician kFirst{1001, "ann.doctor@clinic.health", "token-of-a"};
const Clinician kNext{1003, "bo.doctor@clinic.health", "token-of-b"};

// The history's answer to a save: the record back, or the status alone.
ScriptedReply historyAnswer(int status) {
  ScriptedReply reply;
  reply.status = status;
  reply.body = status == 200 ? R"({"id":"1","dareduziv_uuid":"u","tarvik_account_id":1,"dareduziv_text":"t",)"
                               R"("start_timestamp":"2026-01-05T10:00:00Z","duration_ms":1,"word_count":1})"
                             : R"({"detail":"refused"})";
  return reply;
}

class SignOutDuringDictationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.useBackend(server.baseUrl());
    ASSERT_EQ(world.registerAll(), nullptr);
    secure = &world.registry.get<SecureStorage>();
    server.script(kHistoryPath, historyAnswer(200));
    ServiceRegistry* registry = &world.registry;
    shell = link.shell(world, [registry](DictationWorldDeps& deps) {
      deps.records = std::make_shared<HistorySessionRecords>(
          registry->get<HistoryRepo>(), [] {}, nullptr,
          std::make_shared<DareduzivSessionEvents>(registry->get<DareduzivEventService>(),
                                                   registry->get<AnalyticsService>()));
      deps.telemetry = std::make_shared<EventDictationTelemetry>(DictationTelemetryDeps{
          .events = registry->get<DareduzivEventService>(),
          .analytics = registry->get<AnalyticsService>(),
          .machineId = [] { return std::string("machine"); },
      });
    });
    shell->provideAccountPage(world.registry, world.tasks, [this] {
      // What the engine still ran when it was told to drop the token.
      engineStoppedAtTokenClear = stopsSent() > 0 && stopsAnswered == stopsSent();
      ++engineTokenClears;
    });
  }
  void TearDown() override {
    // The timers the stops armed (their bounds) run out.
    link.clock.advance(60s);
    world.scheduler.advance(60s);
    drainEvents();
    shell.reset();
    EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; })) << "a task never ended";
  }

  AccountScreen* signIn(const Clinician& who) {
    ScriptedReply info;
    info.body = R"({"user_profile":{"tarvik_account_id":)" + std::to_string(who.account) + R"(,"email":")" +
                who.email + R"(","user_pin_set":false},"feature_flags":[]})";
    server.script("/v1/tarvik/tarvik_user/user_info", info);
    secure->write("jwt_token", who.token);
    secure->write("tarvik_account_id", std::to_string(who.account));
    secure->write("user_email", who.email);
    shell->models().appRouter().go("/");
    return qobject_cast<AccountScreen*>(shell->models().account());
  }

  DareduzivSessionController& controller() { return shell->dictation()->controller(); }
  std::vector<base::Json> sentOfType(const std::string& type) {
    std::vector<base::Json> found;
    if (link.sockets.sockets.empty()) return found;
    for (const std::string& text : link.sockets.last().sent) {
      base::Json frame = base::Json::parse(text);
      if (frame.value("type", "") == type) found.push_back(std::move(frame));
    }
    return found;
  }
  std::size_t stopsSent() { return sentOfType("session.stop").size(); }
  // The engine drains each session.stop it is sent: the session's
  // statistics, then its end.
  void answerStops() {
    for (; stopsAnswered < stopsSent(); ++stopsAnswered) {
      receive(link.sockets.last(),
              base::Json{{"type", "session.stats"}, {"payload", {{"session_id", sessionId}}}}.dump());
      receive(link.sockets.last(),
              base::Json{{"type", "pipeline.stopped"}, {"payload", {{"session_id", sessionId}}}}.dump());
    }
  }
  // The event loop runs, the engine answering, until `done` holds. No
  // wait of the sign-out's or of the stop's needs the clocks moved: the
  // engine's answers and the backend's end each of them.
  bool settle(const std::function<bool()>& done) {
    return waitUntil([&] {
      answerStops();
      return done();
    });
  }

  // A's dictation: running, its words heard and typed.
  void dictate(const std::string& words) {
    controller().startDareduziv("hotkey", true);
    ASSERT_TRUE(waitUntil([&] { return !link.sockets.sockets.empty(); }));
    openSocket(link.sockets.last());
    ASSERT_TRUE(waitUntil([&] { return !sentOfType("session.start").empty(); }));
    const base::Json start = sentOfType("session.start").back();
    sessionId = start.value("dareduziv_uuid", "");
    receive(link.sockets.last(), base::Json{{"type", "session.start.response"},
                                            {"request_id", start["request_id"]},
                                            {"success", true},
                                            {"opened_device", {{"device_id", "0"}, {"device_name", "default"}}}}
                                     .dump());
    ASSERT_TRUE(waitUntil([&] { return controller().state().status == DareduzivStatus::active; }));
    controller().updateState([&words](const DareduzivState& s) {
      DareduzivState next = s.copyWith();
      next.transcript = words;
      next.injectedChunks = std::vector<std::string>{words};
      next.commitCount = 1;
      return next;
    });
  }

  // The history saves holding `words`, by the token they were posted with.
  std::vector<std::string> historySavesOf(const std::string& words) {
    std::vector<std::string> tokens;
    for (const SeenRequest& request : server.requests()) {
      if (request.method != "POST" || request.path != kHistoryPath) continue;
      if (request.body.find(words) == std::string::npos) continue;
      const std::string* authorization = request.header("Authorization");
      tokens.push_back(authorization != nullptr ? *authorization : std::string());
    }
    return tokens;
  }
  // The accounts of the tracking events whose payload holds `words`.
  std::vector<std::string> eventAccountsOf(const std::string& words) {
    std::vector<std::string> accounts;
    for (const base::Json& envelope : world.events->posted) {
      if (envelope.value("payload", base::Json::object()).dump().find(words) == std::string::npos) continue;
      accounts.push_back(envelope.value("action", "") + " " + envelope.value("tarvik_account_id", base::Json()).dump());
    }
    return accounts;
  }

  ScriptedHttpServer server;
  RegistrationWorld world;
  FakeLinkDictation link;
  SecureStorage* secure = nullptr;
  std::unique_ptr<MainAppShell> shell;
  std::string sessionId;
  std::size_t stopsAnswered = 0;
  int engineTokenClears = 0;
  bool engineStoppedAtTokenClear = false;
};

TEST_F(SignOutDuringDictationTest, WhatTheFirstAccountSaidIsSavedUnderItAndNothingReachesTheNext) {
  AccountScreen* page = signIn(kFirst);
  ASSERT_NE(page, nullptr);
  dictate(kFirstWords);

  page->logout();
  ASSERT_TRUE(settle([&] { return shell->models().appRouter().locationPath() == "/login"; }));
  EXPECT_EQ(engineTokenClears, 1);
  EXPECT_TRUE(engineStoppedAtTokenClear) << "the engine still ran the dictation when it lost the account's token";
  EXPECT_EQ(controller().state().status, DareduzivStatus::idle) << "the dictation runs on after the sign-out";
  EXPECT_EQ(controller().state().transcript.get(), "");

  ASSERT_NE(signIn(kNext), nullptr);
  const HomeViewModel& home = shell->models().homeModel();
  EXPECT_FALSE(home.recording()) << "the next account's home card shows a dictation";
  EXPECT_EQ(home.previewText().toStdString().find("chest pain"), std::string::npos);
  // The next clinician presses the hotkey to stop what they see running.
  controller().stopDareduziv("hotkey");
  ASSERT_TRUE(settle([&] {
    return controller().state().status == DareduzivStatus::idle && controller().endsUnderWay().count() == 0;
  }));

  EXPECT_EQ(historySavesOf(kFirstWords), std::vector<std::string>{"Bearer " + kFirst.token})
      << "the history save of the first account's words went out under another token";
  const std::vector<std::string> events = eventAccountsOf(kFirstWords);
  EXPECT_FALSE(events.empty()) << "the session's END never went out";
  for (const std::string& event : events) {
    EXPECT_EQ(event.substr(event.find(' ') + 1), std::to_string(kFirst.account)) << event;
  }
  EXPECT_EQ(world.registry.get<UserScopedBox<DareduzivSessionEntity>>().query().count(), 0)
      << "the next account's local store holds the first account's dictation";
}

// Taking another account's identity ends the operator's dictation first:
// it is saved with the operator's own token before the impersonation's
// token is even asked for.
TEST_F(SignOutDuringDictationTest, AnImpersonationStartSavesTheRunningDictationUnderTheOperator) {
  ScriptedReply token;
  token.body = R"({"access_token":"impersonation-token"})";
  server.script("/v1/openai/get_impersonation_token?email=" + std::string("bo.doctor%40clinic.health"), token);
  AccountScreen* page = signIn(kFirst);
  ASSERT_NE(page, nullptr);
  dictate(kFirstWords);

  page->impersonate(QString::fromStdString(kNext.email));
  ASSERT_TRUE(settle([&] { return secure->read("impersonate_jwt_token").has_value(); }));
  ASSERT_TRUE(settle([&] { return controller().endsUnderWay().count() == 0; }));
  EXPECT_EQ(controller().state().status, DareduzivStatus::idle);

  std::size_t save = server.requests().size();
  std::size_t impersonation = server.requests().size();
  for (std::size_t i = 0; i < server.requests().size(); ++i) {
    const SeenRequest& request = server.requests()[i];
    if (request.path == kHistoryPath && request.method == "POST") save = std::min(save, i);
    if (request.path.starts_with("/v1/openai/get_impersonation_token")) impersonation = std::min(impersonation, i);
  }
  EXPECT_LT(save, impersonation) << "the dictation was not saved before the impersonation began";
  EXPECT_EQ(historySavesOf(kFirstWords), std::vector<std::string>{"Bearer " + kFirst.token});
}

// The same world with the program's answer to a rejected token and the
// sign-in pages, for the dictations the history refuses.
class KeptDictationsTest : public SignOutDuringDictationTest {
 protected:
  void SetUp() override {
    SignOutDuringDictationTest::SetUp();
    world.registry.registerLazy<SessionExpiredHandler>([this](ServiceRegistry& r) {
      return shellSessionExpiredHandler(
          r, ShellSessionExpiryParts{.shell = [this] { return shell.get(); }, .tasks = world.tasks, .restoreWindow = {}});
    });
    shell->showSignIn(world.registry, world.tasks, world.environment, "");
  }

  // The local copies of the dictation holding `words`, every account's: its
  // account and whether it still waits for the server.
  std::vector<std::pair<std::int64_t, bool>> copiesOf(const std::string& words) {
    std::vector<std::pair<std::int64_t, bool>> copies;
    for (const DareduzivSessionEntity& row :
         world.registry.get<ObjectBoxStore>().store().box<DareduzivSessionEntity>().getAll()) {
      if (toUtf8(row.transcript).find(words) != std::string::npos) copies.emplace_back(row.tarvikAccountId, row.uploadPending);
    }
    return copies;
  }
  UnsentDictations& unsent() { return world.registry.get<UnsentDictations>(); }
  // The engine ends each stop sent so far without its statistics yet, and
  // sends them when told: the end of the dictation waits for them.
  void endStopsWithoutStats() {
    for (; stopsAnswered < stopsSent(); ++stopsAnswered) {
      receive(link.sockets.last(),
              base::Json{{"type", "pipeline.stopped"}, {"payload", {{"session_id", sessionId}}}}.dump());
    }
  }
  void sendStats() {
    receive(link.sockets.last(), base::Json{{"type", "session.stats"}, {"payload", {{"session_id", sessionId}}}}.dump());
  }
  std::string location() { return shell->models().appRouter().locationPath().toStdString(); }
  // What the sign-in page says when it opens now.
  std::string signInNotice() {
    auto* pages = qobject_cast<SignInScreens*>(shell->models().signIn());
    if (pages == nullptr) return "(no sign-in pages)";
    QObject* login = pages->openLogin();
    const std::string notice = pages->unsentNotice().toStdString();
    pages->close(login);
    return notice;
  }
};

TEST_F(KeptDictationsTest, ASignOutPostsWhatIsKeptFirstAndAsksBeforeItDeletesWhatTheServerStillRefuses) {
  server.script(kHistoryPath, historyAnswer(503));
  AccountScreen* page = signIn(kFirst);
  ASSERT_NE(page, nullptr);
  dictate(kFirstWords);
  std::vector<std::string> progress;
  QObject::connect(page, &AccountScreen::unsentChanged, page, [&] {
    if (!page->unsentProgress().isEmpty()) progress.push_back(page->unsentProgress().toStdString());
  });

  page->logout();
  ASSERT_TRUE(settle([&] { return !page->unsentQuestion().isEmpty(); }));
  // Kept for a later post, the refused save is still logged as the failure
  // it is, and as kept, not as lost.
  const std::vector<LogEntry> errors = link.logger.at(LogEntry::Level::error);
  EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const LogEntry& entry) {
    return entry.message.starts_with(
        "Failed to save session to history (kept on this machine until the server takes it): ");
  }));
  EXPECT_FALSE(std::any_of(errors.begin(), errors.end(), [](const LogEntry& entry) {
    return entry.message.find("will not appear in DB") != std::string::npos;
  }));
  EXPECT_EQ(page->unsentQuestion().toStdString(),
            "1 dictation could not be saved to your history yet. It is kept on this computer and is saved as soon "
            "as the server takes it. If you sign out now, it will be deleted.");
  EXPECT_EQ(progress, std::vector<std::string>{"Saving 1 dictation to your history\u2026"});
  EXPECT_EQ(historySavesOf(kFirstWords), std::vector<std::string>(2, "Bearer " + kFirst.token))
      << "the dictation's own save, then the sign-out's post of what was kept";
  EXPECT_NE(location(), "/login");
  EXPECT_EQ(secure->read("jwt_token"), kFirst.token) << "signed out before the user chose";

  page->staySignedIn();
  ASSERT_TRUE(settle([&] { return !page->loggingOut(); }));
  EXPECT_TRUE(page->unsentQuestion().isEmpty());
  EXPECT_NE(location(), "/login");
  EXPECT_EQ(copiesOf(kFirstWords), (std::vector<std::pair<std::int64_t, bool>>{{kFirst.account, true}}));

  // The server takes it again: within the retry's round it has it, with no
  // start and no history page asking.
  server.script(kHistoryPath, historyAnswer(200));
  world.scheduler.advance(BackendHistoryRepo::kUnsentRetryInterval);
  ASSERT_TRUE(settle([&] { return unsent().unsentCount() == 0; }));
  EXPECT_EQ(historySavesOf(kFirstWords).size(), 3u);
  EXPECT_EQ(copiesOf(kFirstWords), (std::vector<std::pair<std::int64_t, bool>>{{kFirst.account, false}}));

  // Nothing is kept now: the logout asks nothing.
  page->logout();
  ASSERT_TRUE(settle([&] { return location() == "/login"; }));
  EXPECT_EQ(historySavesOf(kFirstWords).size(), 3u);
  EXPECT_TRUE(copiesOf(kFirstWords).empty()) << "the copy the server has outlived the sign-out";
  EXPECT_EQ(signInNotice(), "");
}

TEST_F(KeptDictationsTest, SigningOutAndDeletingRemovesTheAccountsUnsentDictations) {
  server.script(kHistoryPath, historyAnswer(503));
  AccountScreen* page = signIn(kFirst);
  ASSERT_NE(page, nullptr);
  dictate(kFirstWords);
  page->logout();
  ASSERT_TRUE(settle([&] { return !page->unsentQuestion().isEmpty(); }));
  page->signOutAndDelete();
  ASSERT_TRUE(settle([&] { return location() == "/login"; }));
  EXPECT_TRUE(copiesOf(kFirstWords).empty());
  EXPECT_FALSE(secure->read("jwt_token").has_value());
  EXPECT_EQ(signInNotice(), "");
}

// The token is refused when the dictation's end saves it: the expiry waits
// for that end, keeps the refused copy under the first account, tells the
// sign-in page, keeps it from the next account and posts it once the
// first account signs in again.
TEST_F(KeptDictationsTest, ASessionExpiryKeepsTheRefusedDictationForItsClinicianAndPostsItAfterTheirSignIn) {
  ASSERT_NE(signIn(kFirst), nullptr);
  server.script(kHistoryPath, historyAnswer(401));
  dictate(kFirstWords);
  controller().stopDareduziv("hotkey");
  ASSERT_TRUE(settle([&] {
    return location() == "/login" && controller().endsUnderWay().count() == 0 && !secure->read("jwt_token");
  }));
  EXPECT_EQ(copiesOf(kFirstWords), (std::vector<std::pair<std::int64_t, bool>>{{kFirst.account, true}}))
      << "the expiry's wipe deleted the dictation the server never took";
  EXPECT_EQ(signInNotice(),
            "1 dictation has not reached the history yet. It is kept on this computer and will be saved when the "
            "clinician who dictated it signs in again.");

  // Another clinician signs in: nothing of it is theirs to read or post.
  server.script(kHistoryPath, historyAnswer(200));
  AccountScreen* next = signIn(kNext);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(unsent().unsentCount(), 0);
  world.scheduler.advance(BackendHistoryRepo::kUnsentRetryInterval);
  drainEvents();
  EXPECT_EQ(historySavesOf(kFirstWords), std::vector<std::string>{"Bearer " + kFirst.token});
  next->logout();
  ASSERT_TRUE(settle([&] { return location() == "/login"; }));
  EXPECT_EQ(copiesOf(kFirstWords), (std::vector<std::pair<std::int64_t, bool>>{{kFirst.account, true}}));

  ASSERT_NE(signIn(kFirst), nullptr);
  world.scheduler.advance(BackendHistoryRepo::kUnsentRetryInterval);
  ASSERT_TRUE(settle([&] { return unsent().unsentCount() == 0; }));
  EXPECT_EQ(historySavesOf(kFirstWords), std::vector<std::string>(2, "Bearer " + kFirst.token));
  EXPECT_EQ(copiesOf(kFirstWords), (std::vector<std::pair<std::int64_t, bool>>{{kFirst.account, false}}));
}

// A request refused during the dictation defers the expiry until the
// dictation stops; the stop's end is still waiting for the engine's
// statistics then. The expiry waits for that end, whose save the server
// refuses too, before the account's credentials go: the dictation is kept
// under the account instead of being dropped with it.
TEST_F(KeptDictationsTest, AnExpiryDeferredByTheDictationWaitsForItsEndBeforeTheWipe) {
  ASSERT_NE(signIn(kFirst), nullptr);
  dictate(kFirstWords);
  ScriptedReply refused = historyAnswer(401);
  server.script("/v1/tarvik/tarvik_user/user_info", refused);
  server.script(kHistoryPath, refused);
  world.tasks.spawn([this]() -> QCoro::Task<> { co_await world.registry.get<UserInfoRefresh>().refresh(); });
  ASSERT_TRUE(waitUntil([&] { return shell->sessionGate() != nullptr && shell->sessionGate()->pending(); }))
      << "the refused request did not defer the expiry";
  controller().stopDareduziv("hotkey");
  ASSERT_TRUE(waitUntil([&] {
    endStopsWithoutStats();
    return controller().state().status == DareduzivStatus::idle &&
           world.countMessages("Session expired (401) \u2014 forcing logout") == 1;
  }));
  drainEvents();
  EXPECT_TRUE(secure->read("jwt_token").has_value()) << "the credentials went before the dictation's end";
  sendStats();
  ASSERT_TRUE(settle([&] { return location() == "/login" && controller().endsUnderWay().count() == 0; }));
  EXPECT_EQ(historySavesOf(kFirstWords), std::vector<std::string>{"Bearer " + kFirst.token});
  EXPECT_EQ(copiesOf(kFirstWords), (std::vector<std::pair<std::int64_t, bool>>{{kFirst.account, true}}));
}

}  // namespace
}  // namespace app::test
