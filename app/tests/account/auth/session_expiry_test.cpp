// What a rejected token does to the signed-in user, over scripted services
// and the dictation's real session gate: ignored (signed out, an earlier
// token, the manual-logout grace window), deferred while a dictation runs,
// the end of an impersonation, or one forced logout however many replies
// were rejected at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/account/auth/session_expiry.h"
#include "app/core/time/detached_tasks.h"
#include "app/dictation/dareduziv_session_gate.h"
#include "app/overlay/overlay_ctrl.h"
#include "app/overlay/signed_out_notice.h"
#include "app/tests/account/signin/fakes/scripted_auth.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/overlay/fakes/recording_overlay_host.h"
#include "uiruntime/plugins/listeners.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using Steps = std::vector<std::string>;
using uiruntime::ChannelValue;

// The full record of a forced logout in order. Tests compare the whole vector, so a step that is
// missing, repeated or moved fails them.
const Steps kForcedLogout{"notice shown",      "dictation ended", "relay stopped",          "engine token cleared",
                          "logout",            "user data cleared", "providers reset", "LOGOUT session_expired",
                          "navigate /login",   "window restored"};
// Ending an impersonation keeps the operator signed in: the engine token is synced rather than
// cleared, and there is no logout, data clearing or navigation.
const Steps kImpersonationEnded{"stopImpersonation", "engine token synced", "providers reset",
                                "snackbar Impersonation session expired. You are back on your own account. (5000 ms)"};

// Writes into the world's own step list through a reference, so that list has to outlive the
// cleaner.
class RecordingCleaner final : public UserDataCleaner {
 public:
  explicit RecordingCleaner(Steps& steps) : steps_(steps) {}
  QCoro::Task<> clearUserScopedData() override {
    steps_.push_back("user data cleared");
    co_return;
  }

 private:
  Steps& steps_;
};

// The relay's stop can be held at a gate, so that a handling stays in
// progress while more rejections arrive.
class HeldRelay final : public RemoteControlServer {
 public:
  explicit HeldRelay(Steps& steps) : steps_(steps) {}
  QCoro::Task<> start() override { co_return; }
  // The gate comes first and the failure second, so a held stop can still fail once released. A
  // failing stop throws before it records, which is why "relay stopped" is then missing from the
  // steps.
  QCoro::Task<> stop() override {
    if (hold != nullptr) co_await hold->wait();
    if (fails) throw std::runtime_error("relay unreachable");
    steps_.push_back("relay stopped");
  }
  QCoro::Task<> onIdentityChanged() override { co_return; }

  // Not owned. Left null, the stop runs through without waiting; when set, the gate has to live
  // until the handling is over.
  ManualGate* hold = nullptr;
  bool fails = false;

 private:
  Steps& steps_;
};

constexpr std::int64_t kNow = 1'700'000'000'000;

// The real handler and the real session gate over scripted surroundings that all write to one step
// list, which makes the order across services visible. Member order matters: steps comes before
// the cleaner and relay that refer to it, and the gate and handler come last because their
// callbacks use the members above them.
struct ExpiryWorld {
  ExpiryWorld() {
    // Removes the stored sign-in as well as recording the step, so that a rejection arriving
    // afterwards finds nobody signed in.
    auth.onLogout = [this] {
      steps.push_back("logout");
      for (const char* key : {"jwt_token", "impersonate_jwt_token", "tarvik_account_id"}) stored.erase(key);
    };
    auth.onStopImpersonation = [this] {
      steps.push_back("stopImpersonation");
      stored.erase("impersonate_jwt_token");
    };
  }

  // The state is changed before the listeners run, because the gate reads it back through
  // readState and would otherwise still see the old status.
  void setStatus(DareduzivStatus status) {
    state.status = status;
    stateListeners.notify();
  }
  // Starts the handling as a detached task and returns without waiting for its end, so several
  // rejections can be under way together. Call settled() before checking results.
  void reject(std::string token) {
    tasks.spawn([this, token] { return handler.handleUnauthorized(token); });
  }
  // True once no task is running. A deferred rejection counts as settled too, because its task
  // ends while the gate remembers the logout, so this alone does not prove that a logout took
  // place.
  bool settled() {
    return uiruntime::testing::waitUntil([this] { return tasks.running() == 0; });
  }
  // Counts records whose whole message is equal, which lets a test show that something was logged
  // once and not merely at some point.
  std::size_t logged(std::string_view message) {
    std::size_t count = 0;
    for (const LogRecord& record : log.records()) count += record.message == message ? 1 : 0;
    return count;
  }

  // A failing step throws before it records, and the exception reaches whoever awaits the task.
  // The name is taken by value, so the coroutine holds its own copy.
  QCoro::Task<> step(std::string name, bool fails = false) {
    if (fails) throw std::runtime_error(name + " failed");
    steps.push_back(std::move(name));
    co_return;
  }

  RecordedLogging log;
  DetachedTasks tasks;
  Steps steps;
  ScriptedAuth auth;
  RecordingCleaner cleaner{steps};
  HeldRelay relay{steps};
  // Signed in by default. Both entries are needed: a token without an account id is treated as
  // signed out.
  std::map<std::string, std::string> stored{{"jwt_token", "own"}, {"tarvik_account_id", "7"}};
  std::int64_t now = kNow;
  // The callbacks read these switches when they are called, so a test can set them after the world
  // is built. This one covers both clearing and syncing the engine token.
  bool engineFails = false;
  bool endFails = false;
  bool resetFails = false;
  bool restoreFails = false;
  DareduzivState state;
  uiruntime::Listeners<> stateListeners;
  // The program's notice in place of the recorded step.
  std::function<QCoro::Task<>()> notice;
  DareduzivSessionGate gate{DareduzivSessionGateDeps{
      .readState = [this]() -> const DareduzivState& { return state; },
      .cancelDareduziv = [this](std::string trigger, std::string) -> QCoro::Task<Outcome<Unit>> {
        // Recorded so that an unexpected cancel shows up: no expected list contains one, which
        // means the gate has to wait for a dictation and not stop it.
        steps.push_back("cancel " + trigger);
        co_return Outcome<Unit>(Unit{});
      },
      .log = TaggedLogger(log.service, "DareduzivSessionGate"),
      .debug = [this](std::string_view line) { log.service.debug(line, "DareduzivSessionGate"); },
      .listenToState = [this](std::function<void()> listener) { return stateListeners.add(std::move(listener)); },
      .stopListening = [this](uiruntime::ListenerId id) { stateListeners.remove(id); },
  }};
  AccountSessionExpiredHandler handler{SessionExpiryDeps{
      .auth = auth,
      .cleaner = cleaner,
      .relay = relay,
      .logging = log.service,
      .tasks = tasks,
      .readStored = [this](std::string_view key) -> std::optional<std::string> {
        // The map compares std::string keys only, so the view has to be turned into a string for
        // the lookup.
        const auto it = stored.find(std::string(key));
        return it == stored.end() ? std::nullopt : std::optional<std::string>(it->second);
      },
      .nowMs = [this] { return now; },
      .gate = [this] { return &gate; },
      .endDictation = [this] { return step("dictation ended", endFails); },
      .clearEngineToken = [this] { return step("engine token cleared", engineFails); },
      .syncEngineToken = [this] { return step("engine token synced", engineFails); },
      .resetUserScopedProviders =
          [this] {
            // This callback is a plain function, so its exception comes straight out of the call
            // and not out of an awaited task.
            if (resetFails) throw std::runtime_error("container gone");
            steps.push_back("providers reset");
          },
      .navigate = [this](std::string_view route) { steps.push_back("navigate " + std::string(route)); },
      .showSignedOutNotice = [this] { return notice ? notice() : step("notice shown"); },
      .restoreWindow = [this] { return step("window restored", restoreFails); },
      .showWarningSnackbar =
          [this](std::string_view message, std::chrono::milliseconds shownFor) {
            steps.push_back("snackbar " + std::string(message) + " (" + std::to_string(shownFor.count()) + " ms)");
          },
      .trackLogout = [this](std::string_view reason) { steps.push_back("LOGOUT " + std::string(reason)); },
  }};
};

TEST(SessionExpiry, OneRejectionOfEachKind) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> stored;
    std::string rejected;
    bool stopFails;
    Steps steps;
    const char* logged;
  };
  const std::map<std::string, std::string> signedIn{{"jwt_token", "own"}, {"tarvik_account_id", "7"}};
  auto with = [&](std::map<std::string, std::string> extra) {
    // insert leaves existing keys alone, so an entry given in extra wins over the signed-in
    // default of the same name.
    extra.insert(signedIn.begin(), signedIn.end());
    return extra;
  };
  // With the clock at kNow, a stamp 3000 ms back is inside the grace window and ignored, one 10000
  // ms back is just outside, and one 1000 ms ahead gives a negative age that does not count
  // either. While an impersonation token is stored it is the active one, so "imp" ends the
  // impersonation and "own" is treated as outdated.
  const Case cases[] = {
      {"nobody signed in", {}, "own", false, {}, "Already logged out, ignoring 401"},
      {"a token without an account id", {{"jwt_token", "own"}}, "own", false, {}, "Already logged out, ignoring 401"},
      {"3 s after a manual logout", with({{"manual_logout_timestamp", std::to_string(kNow - 3000)}}), "own", false,
       {}, "Within manual-logout grace period, ignoring 401"},
      {"10 s after a manual logout", with({{"manual_logout_timestamp", std::to_string(kNow - 10000)}}), "own", false,
       kForcedLogout, "Session expired (401) — forcing logout"},
      {"a manual logout stamped in the future", with({{"manual_logout_timestamp", std::to_string(kNow + 1000)}}),
       "own", false, kForcedLogout, "Session expired (401) — forcing logout"},
      {"a manual logout stamp that is no number", with({{"manual_logout_timestamp", "yesterday"}}), "own", false,
       kForcedLogout, "Session expired (401) — forcing logout"},
      {"an earlier sign-in's token", signedIn, "old", false, {},
       "Rejected token is no longer the active one, ignoring 401"},
      {"the impersonation token", with({{"impersonate_jwt_token", "imp"}}), "imp", false, kImpersonationEnded,
       "Impersonation token rejected (401) — ending impersonation and restoring the operator session"},
      {"the impersonation token, its end failing", with({{"impersonate_jwt_token", "imp"}}), "imp", true,
       kImpersonationEnded, "Failed to end expired impersonation: backend down"},
      // Only the impersonation's endpoint carries the operator's own token;
      // its rejection leaves the running impersonation alone.
      {"the operator's token while impersonating", with({{"impersonate_jwt_token", "imp"}}), "own", false, {},
       "Rejected token is no longer the active one, ignoring 401"},
  };
  for (const Case& c : cases) {
    ExpiryWorld world;
    world.stored = c.stored;
    // The backend's refusal changes only the log line. The expected steps stay the same, so the
    // operator's session is restored locally even when the stop call fails.
    if (c.stopFails) world.auth.stopImpersonationAnswer = makeFailure<ServerFailure>("backend down");
    world.reject(c.rejected);
    ASSERT_TRUE(world.settled()) << c.name;
    EXPECT_EQ(world.steps, c.steps) << c.name;
    EXPECT_EQ(world.logged(c.logged), 1u) << c.name;
    // Both the ignored and the handled cases have to release the handler, or the next rejection
    // would be skipped as already in progress.
    EXPECT_FALSE(world.handler.busy()) << c.name;
    EXPECT_FALSE(world.gate.deferred()) << c.name;
  }
}

// Five of the ten steps are made to throw. They leave no record, so the expected list is the other
// five in their usual order, which shows that no failure cuts the sequence short.
TEST(SessionExpiry, EveryStepOfTheForcedLogoutRunsWhenOthersFail) {
  ExpiryWorld world;
  world.relay.fails = true;
  world.endFails = true;
  world.engineFails = true;
  world.resetFails = true;
  world.restoreFails = true;
  world.reject("own");
  ASSERT_TRUE(world.settled());
  EXPECT_EQ(world.steps,
            (Steps{"notice shown", "logout", "user data cleared", "LOGOUT session_expired", "navigate /login"}));
  for (const char* warning : {"Failed to end the dictation during session expiry: dictation ended failed",
                              "Failed to stop remote control server during session expiry: relay unreachable",
                              "Failed to clear engine auth token during session expiry: engine token cleared failed",
                              "Failed to invalidate user-scoped providers during session expiry: container gone",
                              "Failed to restore window on session expiry: window restored failed"}) {
    // Every failure gets its own warning with the exception's text, once.
    EXPECT_EQ(world.logged(warning), 1u) << warning;
  }
  EXPECT_FALSE(world.stored.contains("jwt_token"));
  EXPECT_FALSE(world.handler.busy());
}

// A rejection while dictating waits for the dictation to stop, and is
// then handled as if it arrived that moment.
// The forced logout puts the program's notice in the main window's
// snackbar and on the overlay, and the logout ends only once the overlay's
// notice has gone again.
TEST(SessionExpiry, AForcedLogoutShowsPleaseLogInAgainInTheSnackbarAndOnTheOverlay) {
  ExpiryWorld world;
  OverlayWorld overlay;
  DesktopOverlayCtrl ctrl(OverlayCtrlDeps{.engine = overlay.engine,
                                          .scheduler = overlay.clock,
                                          .now = [&overlay] { return overlay.clock.now(); },
                                          .mainWindowMinimized = [] { return false; },
                                          .mainWindowFocused = [] { return true; },
                                          .logger = overlay.logger});
  std::vector<std::pair<std::string, std::chrono::milliseconds>> snackbars;
  SignedOutNotice notice(SignedOutNoticeDeps{
      .overlay = &ctrl,
      .showWarning = [&](const std::string& message,
                         std::chrono::milliseconds shownFor) { snackbars.emplace_back(message, shownFor); },
      .logging = world.log.service});
  // Has to be set before the rejection, since the handler asks for the notice while it handles it.
  // From here on the real notice runs and "notice shown" is no longer recorded.
  world.notice = [&] { return notice.show(); };
  world.reject("own");
  // Collects the message of every error call to the overlay. Taking the notice down is such a call
  // as well, with an empty value for the message.
  const auto errors = [&] {
    std::vector<ChannelValue> messages;
    for (const HostCall* call : overlay.host.callsOf("setOverlayError")) messages.push_back(*argument(*call, "message"));
    return messages;
  };
  // Drops the first entry, "notice shown", which the real notice does not write.
  const Steps afterNotice(kForcedLogout.begin() + 1, kForcedLogout.end());
  // The remaining steps finish while the notice is still on the overlay, so the user is logged out
  // without waiting for it to go.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return world.steps == afterNotice && !errors().empty(); }));
  EXPECT_EQ(errors(), std::vector<ChannelValue>{ChannelValue("Please log in again.")});
  EXPECT_EQ(snackbars, (std::vector<std::pair<std::string, std::chrono::milliseconds>>{
                           {"Please log in again.", std::chrono::milliseconds(5000)}}));
  EXPECT_TRUE(ctrl.visible());
  // The one task left is the logout itself, still waiting for the overlay's notice.
  EXPECT_EQ(world.tasks.running(), 1u);
  // The overlay runs on a fake clock, so its notice stays until the test moves time on. After 1500
  // ms it is cleared and the logout task can end; the 5000 ms belong to the snackbar.
  overlay.clock.advance(std::chrono::milliseconds(1500));
  ASSERT_TRUE(world.settled());
  EXPECT_EQ(errors(), (std::vector<ChannelValue>{ChannelValue("Please log in again."), ChannelValue()}));
  EXPECT_FALSE(ctrl.visible());
}

TEST(SessionExpiry, DictationThenIdle) {
  struct Case {
    const char* name;
    std::function<void(std::map<std::string, std::string>&)> meanwhile;
    DareduzivStatus end;
    Steps steps;
    const char* logged;
  };
  // An empty function means that nothing changes during the dictation. The last two cases change
  // the stored sign-in before the dictation ends, and the checks made at that later moment then
  // drop the old rejection.
  const Case cases[] = {
      {"stops", {}, DareduzivStatus::idle, kForcedLogout, "Session expired (401) — forcing logout"},
      {"ends in an error", {}, DareduzivStatus::error, kForcedLogout, "Session expired (401) — forcing logout"},
      {"signed out meanwhile", [](auto& stored) { stored.clear(); }, DareduzivStatus::idle, {},
       "Already logged out, ignoring 401"},
      {"signed in again meanwhile", [](auto& stored) { stored["jwt_token"] = "new"; }, DareduzivStatus::idle, {},
       "Rejected token is no longer the active one, ignoring 401"},
  };
  for (const Case& c : cases) {
    ExpiryWorld world;
    // The dictation has to be running before the rejection arrives, or the logout would start at
    // once.
    world.setStatus(DareduzivStatus::active);
    world.reject("own");
    ASSERT_TRUE(world.settled()) << c.name;
    EXPECT_TRUE(world.steps.empty()) << c.name;
    EXPECT_TRUE(world.gate.deferred()) << c.name;
    EXPECT_EQ(world.logged("Auth expired during dictation — deferring logout until the session ends"), 1u) << c.name;
    // Still running while it stops.
    world.setStatus(DareduzivStatus::stopping);
    ASSERT_TRUE(world.settled()) << c.name;
    EXPECT_TRUE(world.steps.empty()) << c.name;
    // Done before the final status, because setting that status is what sets off the deferred
    // handling.
    if (c.meanwhile) c.meanwhile(world.stored);
    world.setStatus(c.end);
    ASSERT_TRUE(world.settled()) << c.name;
    EXPECT_EQ(world.steps, c.steps) << c.name;
    EXPECT_EQ(world.logged(c.logged), 1u) << c.name;
    // Once the handling is over the gate remembers nothing and has removed its state listener, so
    // a later dictation's end cannot cause a second logout.
    EXPECT_FALSE(world.gate.deferred()) << c.name;
    EXPECT_FALSE(world.gate.pending()) << c.name;
    EXPECT_TRUE(world.stateListeners.empty()) << c.name;
  }
}

TEST(SessionExpiry, ThreeSimultaneousRejectionsMakeOneLogout) {
  // Repeats are dropped in two places: when idle the handler's busy state stops them, and while
  // dictating the gate does, before any handling has begun.
  for (const bool dictating : {false, true}) {
    SCOPED_TRACE(dictating ? "while dictating" : "while idle");
    ExpiryWorld world;
    ManualGate relayStop;
    world.relay.hold = &relayStop;
    if (dictating) world.setStatus(DareduzivStatus::active);
    for (int i = 0; i < 3; ++i) world.reject("own");
    if (dictating) {
      ASSERT_TRUE(world.settled());
      // The first of the three is deferred, and the other two find that already done.
      EXPECT_EQ(world.logged("Logout already deferred until the dictation session ends"), 2u);
      world.setStatus(DareduzivStatus::idle);
    }
    // Once the relay's stop is waiting, the handling is certainly halfway through, so the checks
    // below do not depend on timing.
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return relayStop.waiting(); }));
    // When idle, the second and third rejection met a busy handler. After a dictation a single
    // deferred handling ran, so there was nothing to skip.
    EXPECT_EQ(world.logged("Already handling session expiry, skipping"), dictating ? 0u : 2u);
    EXPECT_TRUE(world.handler.busy());
    relayStop.open();
    ASSERT_TRUE(world.settled());
    EXPECT_EQ(world.steps, kForcedLogout);
    EXPECT_FALSE(world.handler.busy());
    // A late fourth finds nobody signed in.
    world.reject("own");
    // The logout removed the stored token, so this rejection ends at the signed-in check and the
    // steps stay as they were.
    ASSERT_TRUE(world.settled());
    EXPECT_EQ(world.logged("Already logged out, ignoring 401"), 1u);
    EXPECT_EQ(world.steps, kForcedLogout);
  }
}

}  // namespace
}  // namespace app::test
