// The update routes of the test-automation server over the update
// client's real parts: the scripted readings of the user's rest, the
// scripted resolve decision and what the update state reads back.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/shell/test_mode/routes_update.h"
#include "app/shell/test_mode/scripted_resolve_repository.h"
#include "app/shell/test_mode/scripted_update_clocks.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/updates/support/update_fixtures.h"
#include "app/updates/install_integrity.h"
#include "app/updates/update_banners.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kToken = "tok";

// A real source that counts what reaches it.
class CountingIdle final : public IdleTimeSource {
 public:
  Duration idleTime() override {
    ++reads;
    // Neither 0 nor 30 seconds, the values the tests script for this clock, so a reading of 7 can
    // only have come from here.
    return Duration::seconds(7);
  }
  // Lets a test show that a scripted reading never asked this source.
  int reads = 0;
};

// The rest routes with as little around them as they need: no close hook, exit or logging, and no
// update client. Only the two scripted clocks are real parts, each placed over a source the rig
// controls.
struct UpdateRoutesRig {
  // With `clocksInstalled` false both clock getters return null, which is how the routes learn
  // that there is nothing to script.
  explicit UpdateRoutesRig(bool clocksInstalled = true) : installed(clocksInstalled) {
    addUpdateRoutes(server, {.closeHook = [] { return nullptr; },
                             .exit = [] { return nullptr; },
                             .logging = [] { return nullptr; },
                             .idleClock = [this] { return installed ? &clocks.idle : nullptr; },
                             .noDareduzivClock = [this] { return installed ? &clocks.noDareduziv : nullptr; },
                             .scheduler = scheduler,
                             .tasks = tasks});
    // The port is not kept, since call() hands its requests to handle() without a socket. Starting
    // is still needed because it gives the server the token those requests carry.
    server.start(0, kToken);
  }

  // Runs the handler to its end and returns the reply itself, so a test can look at the JSON
  // without parsing it again. An empty result from awaitTask throws with the path in its message,
  // which ends the test at once.
  TestModeReply call(const std::string& path, const std::string& body = {}) {
    std::optional<TestModeReply> reply =
        uiruntime::testing::awaitTask(server.handle(TestModeRequest{"POST", path, kToken, body}));
    if (!reply) throw std::runtime_error("no reply to " + path);
    return std::move(*reply);
  }

  bool installed;
  CountingIdle realIdle;
  // Begins at local time 0, so a reading at 100 s with no dictation so far is 100 s of quiet.
  DictationQuietClock realQuiet{TimePoint::local(0)};
  // The clocks get functions rather than pointers and look the real source up when they are read,
  // so the source may appear later than the clock.
  TestModeUpdateClocks clocks{[this] { return &realIdle; }, [this] { return &realQuiet; }};
  FakeScheduler scheduler;
  DetachedTasks tasks;
  TestModeServer server{tasks, [](std::string_view) {}};
};

TEST(TestModeUpdateRoutesTest, TheRestRoutesScriptWholeSecondsOrHandTheReadingBack) {
  // In `body` and `reply`, '#' stands for the route's key and '@' for its error text, so one table
  // serves both routes. The last case is 2^64 - 1: it fits an unsigned 64-bit integer, but
  // converted to a signed one it would become -1, so it has to be refused and not wrapped.
  struct Case {
    const char* body;
    int status;
    // The reply, and the scripted seconds after it (-1: none).
    const char* reply;
    // What the clock must hold after the request: 30 means that the refusal left the earlier
    // script alone, -1 that the script was lifted.
    long long scripted;
  };
  // Each case starts from 30 s scripted, so that a refusal shows it kept
  // the script and a null shows it lifted it.
  const std::vector<Case> cases = {
      {R"({"#":0})", 200, R"({"#":0})", 0},
      {R"({"#":1500})", 200, R"({"#":1500})", 1500},
      {R"({"#":null})", 200, R"({"#":null})", -1},
      {"", 200, R"({"#":null})", -1},
      {"{}", 200, R"({"#":null})", -1},
      {R"({"#":-1})", 400, R"({"error":"@"})", 30},
      {R"({"#":2.5})", 400, R"({"error":"@"})", 30},
      {R"({"#":"60"})", 400, R"({"error":"@"})", 30},
      {R"({"#":true})", 400, R"({"error":"@"})", 30},
      {R"({"#":18446744073709551615})", 400, R"({"error":"@"})", 30},
  };
  struct Route {
    const char* path;
    const char* key;
    const char* badValue;
  };
  // The two routes differ in path, key and error text alone; the rules for the value are the same.
  const std::vector<Route> routes = {
      {"/testcmd/update/idle", "idleSeconds", "idle_seconds_must_be_a_non_negative_integer_or_null"},
      {"/testcmd/update/no-dictation", "noDareduzivSeconds",
       "no_dareduziv_seconds_must_be_a_non_negative_integer_or_null"},
  };
  // For the idle route {"#":0} becomes {"idleSeconds":0}. Each loop searches from the start again
  // and ends because no key or error text contains its own mark. An empty body stays empty.
  const auto fill = [](std::string text, const Route& route) {
    for (std::size_t at; (at = text.find('#')) != std::string::npos;) text.replace(at, 1, route.key);
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, route.badValue);
    return text;
  };
  for (const Route& route : routes) {
    for (const Case& c : cases) {
      const std::string body = fill(c.body, route);
      SCOPED_TRACE(std::string(route.path) + " " + body);
      UpdateRoutesRig rig;
      // Both clocks are scripted, though a route touches one of them, so that the other can be
      // checked for being left alone.
      rig.clocks.idle.script(Duration::seconds(30));
      rig.clocks.noDareduziv.script(Duration::seconds(30));
      const TestModeReply reply = rig.call(route.path, body);
      EXPECT_EQ(reply.status, c.status);
      EXPECT_EQ(reply.body->dump(), fill(c.reply, route));
      // Picks the clock that belongs to this route; the remaining one is the `other` checked last.
      const bool idle = std::string(route.key) == "idleSeconds";
      const std::optional<Duration>& scripted = idle ? rig.clocks.idle.scripted() : rig.clocks.noDareduziv.scripted();
      EXPECT_EQ(scripted, c.scripted < 0 ? std::nullopt : std::optional<Duration>(Duration::seconds(c.scripted)));
      // The other reading is left as it was.
      const std::optional<Duration>& other = idle ? rig.clocks.noDareduziv.scripted() : rig.clocks.idle.scripted();
      EXPECT_EQ(other, std::optional<Duration>(Duration::seconds(30)));
    }
  }
}

TEST(TestModeUpdateRoutesTest, WithoutTheScriptedClocksTheRestRoutesRefuse) {
  UpdateRoutesRig rig(false);
  // The value is a good one, so the 409 can only be due to the missing clock.
  const TestModeReply idle = rig.call("/testcmd/update/idle", R"({"idleSeconds":0})");
  EXPECT_EQ(idle.status, 409);
  EXPECT_EQ(idle.body->dump(), R"({"error":"idle_not_scriptable"})");
  // "x" would be refused with 400 if the clock were there. The answer is 409, so the missing clock
  // is found before the value is judged.
  const TestModeReply quiet = rig.call("/testcmd/update/no-dictation", R"({"noDareduzivSeconds":"x"})");
  EXPECT_EQ(quiet.status, 409);
  EXPECT_EQ(quiet.body->dump(), R"({"error":"no_dareduziv_not_scriptable"})");
  // A body that is no object is the route's failure, not a bad value.
  UpdateRoutesRig scripted;
  // This rig has its clocks, so the request gets as far as its body, and the array fails as no
  // object.
  EXPECT_EQ(scripted.call("/testcmd/update/idle", "[0]").status, 500);
}

TEST(ScriptedUpdateClocksTest, AScriptedReadingStandsInForTheRealOneWhichStillFollowsTheDictation) {
  UpdateRoutesRig rig;
  ScriptedIdleClock& idle = rig.clocks.idle;
  EXPECT_EQ(idle.idleTime(), Duration::seconds(7));
  // A zero duration is a script like any other and reads as no idle time; only std::nullopt lifts
  // the script.
  idle.script(Duration());
  EXPECT_EQ(idle.idleTime(), Duration());
  // Still the one reading from before the script: while a script stands the real source is not
  // asked.
  EXPECT_EQ(rig.realIdle.reads, 1);
  idle.script(std::nullopt);
  EXPECT_EQ(idle.idleTime(), Duration::seconds(7));

  ScriptedNoDareduzivClock& quiet = rig.clocks.noDareduziv;
  // TimePoint::local counts microseconds, so at(100) is 100,000,000.
  const auto at = [](long long seconds) { return TimePoint::local(seconds * 1'000'000); };
  EXPECT_EQ(quiet.sinceLastDictation(false, at(100)), Duration::seconds(100));
  quiet.script(Duration::seconds(660));
  // A dictation runs and ends while the script stands: the real clock
  // follows it, so that lifting the script answers from the end.
  EXPECT_EQ(quiet.sinceLastDictation(true, at(200)), Duration::seconds(660));
  quiet.dictationEnded(at(300));
  EXPECT_EQ(quiet.sinceLastDictation(false, at(310)), Duration::seconds(660));
  quiet.script(std::nullopt);
  // The real clock took in the end at 300 although the script hid its readings, so at 310 it
  // answers 10 s. Had the script also swallowed the dictation, the answer would still count from
  // time 0 and be 310 s.
  EXPECT_EQ(quiet.sinceLastDictation(false, at(310)), Duration::seconds(10));
  // While a dictation runs there is no quiet time to give, which is not the same as a quiet time
  // of zero.
  EXPECT_EQ(quiet.sinceLastDictation(true, at(320)), std::nullopt);

  // Before the update client exists there is no real source to ask.
  TestModeUpdateClocks early{[] { return nullptr; }, [] { return nullptr; }};
  // With no source the idle time reads as zero and the quiet time as unknown, so neither looks
  // like a long rest.
  EXPECT_EQ(early.idle.idleTime(), Duration());
  EXPECT_EQ(early.noDareduziv.sinceLastDictation(false, at(5)), std::nullopt);
  // A script needs no real source: it answers even before one exists.
  early.noDareduziv.script(Duration::seconds(1));
  EXPECT_EQ(early.noDareduziv.sinceLastDictation(false, at(5)), Duration::seconds(1));
}

// The routes over the update client as the program builds it (version
// 1.0.0 running in an install root, the package on a loopback server), its
// resolve the scripted one.
class TestModeUpdateWorldTest : public updates::UpdateWorldTest {
 protected:
  TestModeUpdateWorldTest() {
    // The user-mode updater cannot start: the in-app download is the path.
    starter.refused = (dir.path() / "root/app/1.0.0/ovelin_dareduziv_updater").string();
    // The world gets the scripted resolver in place of the fixture's own, so what the resolve
    // route scripts is what its update checks will see.
    world = build(&scripted);
    // The getters run at the time of a request and so see the world's current state. The idle and
    // quiet clocks are not given here; the rest routes are tested with the smaller rig above.
    addUpdateRoutes(routes, {.closeHook = [] { return nullptr; },
                             .exit = [] { return nullptr; },
                             .logging = [this] { return &logging.service; },
                             .updates = [this] { return world.get(); },
                             .resolver = [this] { return &scripted; },
                             .banner = [this]() -> std::optional<HomeUpdateBannerModel> {
                               // Worked out anew for each request from the flow's state, the last
                               // decision and the dismissals, so a change in the flow shows in the
                               // next state reply.
                               return homeUpdateBannerModel(world->flow().state(), world->lastUpdateDecision(),
                                                            dismissals, false);
                             },
                             .versions = [this] { return &versions; },
                             .engine = [] {
                               // An engine process without a port of its own, which the state
                               // route then reports with port 8765.
                               return std::optional<EngineProcessState>(
                                   EngineProcessState({.status = EngineProcessStatus::running, .pid = 77}));
                             },
                             .processId = 4242,
                             .scheduler = scheduler,
                             .tasks = tasks});
    routes.start(0, kToken);
  }

  // Like the smaller rig's call(), but with the method as a parameter, because the state route is
  // a GET.
  TestModeReply call(const std::string& method, const std::string& path, const std::string& body = {}) {
    std::optional<TestModeReply> reply =
        uiruntime::testing::awaitTask(routes.handle(TestModeRequest{method, path, kToken, body}));
    if (!reply) throw std::runtime_error("no reply to " + path);
    return std::move(*reply);
  }
  // A required decision for the fixture's published 1.1.0 package.
  std::string required(const std::string& target = "1.1.0") const {
    // Only the version follows `target`; digest and download address stay those of the 1.1.0
    // package. A refused version is therefore refused for its number and nothing else.
    return R"({"action":"REQUIRED_UPDATE","reason_code":"BELOW_HARD_MINIMUM","target_version":")" + target +
           R"(","sha256":")" + sha() + R"(","download_url":")" + server.baseUrl() +
           R"(/dareduziv-updates/pkg-1.1.0.tar.gz"})";
  }

  // Wraps the fixture's resolver. While a decision is scripted the wrapped one is not asked, which
  // the tests check through resolves().
  ScriptedResolveRepository scripted{resolver, logging.service};
  HomeBannerDismissals dismissals;
  InstallVersionReader versions{[] { return std::optional<std::string>("1.0.0"); }, "1.0.0", dir.path() / "root"};
  // Declared after `scripted`, whose address it was built with, so that it is destroyed first.
  std::unique_ptr<UpdateWorld> world;
  // The test-automation server (the fixture's `server` serves the
  // package).
  TestModeServer routes{tasks, [](std::string_view) {}};
};

TEST_F(TestModeUpdateWorldTest, AResolveIsScriptedOnlyForATargetNewerByItsFirstThreeNumbers) {
  for (const char* target : {"1.0.0", "1.0.0.1", "v1.1.0", "0.9.9"}) {
    SCOPED_TRACE(target);
    const TestModeReply reply = call("POST", "/testcmd/update/resolve", required(target));
    EXPECT_EQ(reply.status, 409);
    EXPECT_EQ(reply.body->dump(), std::string(R"({"error":"target_not_newer","targetVersion":")") + target +
                                      R"(","currentVersion":"1.0.0"})");
    // A refused target leaves no script behind, and no check runs either, as the missing decision
    // after the loop shows.
    EXPECT_FALSE(scripted.scripted());
  }
  EXPECT_FALSE(world->lastUpdateDecision());

  // Without a target the decision is scripted as it stands; the check that
  // follows never reaches the backend.
  const TestModeReply none = call("POST", "/testcmd/update/resolve", R"({"action":"NONE","reason_code":"UP_TO_DATE"})");
  ASSERT_EQ(none.status, 200) << none.body->dump();
  // The route scripts the decision and runs a check at once, so its reply already holds the
  // outcome of that check.
  EXPECT_EQ(none.body->dump(), R"({"requiredUpdate":null,"error":null,"flow":{"phase":"idle"}})");
  ASSERT_TRUE(world->lastUpdateDecision());
  EXPECT_TRUE(std::holds_alternative<UpdateDecisionUpToDate>(world->lastUpdateDecision().value()->lastSuccessful));

  const TestModeReply newer = call("POST", "/testcmd/update/resolve", required());
  ASSERT_EQ(newer.status, 200) << newer.body->dump();
  EXPECT_EQ((*newer.body)["requiredUpdate"], "1.1.0");
  EXPECT_EQ((*newer.body)["error"], nullptr);
  // back() takes the latest entry, since the NONE decision was scripted before this one.
  EXPECT_EQ(logging.messages("UpdateResolveRepository", LogLevel::info).back(),
            "Resolve decision scripted by test mode: requiredUpdate target=1.1.0 current=1.0.0");
  // Every later check, the app's own too, gets the same decision.
  ASSERT_TRUE(test::runTask(world->coordinator().refresh("home", false)));
  EXPECT_TRUE(
      std::holds_alternative<UpdateDecisionRequiredUpdate>(world->lastUpdateDecision().value()->lastSuccessful));
  // Three checks so far, two by the route and one by the coordinator, and none of them asked the
  // backend.
  EXPECT_EQ(resolves(), 0);

  // A decision the mapping refuses (a required update without its digest)
  // is the check's error, and nothing is remembered to install.
  const TestModeReply broken = call("POST", "/testcmd/update/resolve",
                                    R"({"action":"REQUIRED_UPDATE","reason_code":"BELOW_HARD_MINIMUM"})");
  // The status is 200 because the route did its work; the failed check is reported in "error".
  ASSERT_EQ(broken.status, 200) << broken.body->dump();
  EXPECT_EQ((*broken.body)["requiredUpdate"], nullptr);
  EXPECT_TRUE((*broken.body)["error"].is_string()) << broken.body->dump();
  // The 1.1.0 required before is not offered any more: a broken decision must not leave the
  // earlier one ready to install.
  EXPECT_EQ(call("POST", "/testcmd/update/install").status, 409);
  EXPECT_EQ(resolves(), 0);
}

TEST_F(TestModeUpdateWorldTest, TheRequiredUpdateIsDownloadedAndInstalledOrItsFailureShownAndRetried) {
  // Nothing has been resolved yet, so there is neither an update to install nor a failed one to
  // retry. Both routes answer 409 and add the flow's state to the error.
  const TestModeReply idle = call("POST", "/testcmd/update/install");
  EXPECT_EQ(idle.status, 409);
  EXPECT_EQ(idle.body->dump(), R"({"error":"nothing_to_install","flow":{"phase":"idle"}})");
  const TestModeReply noRetry = call("POST", "/testcmd/update/retry");
  EXPECT_EQ(noRetry.status, 409);
  EXPECT_EQ(noRetry.body->dump(), R"({"error":"nothing_to_retry","flow":{"phase":"idle"}})");

  // The package's bytes no longer match its digest: the download fails,
  // which is no failure of the route.
  const std::string goodPackage = package;
  // The signature is still that of the good package; only the served bytes are wrong.
  publish("not the package", updates::pkg::Sign(goodPackage));
  ASSERT_EQ(call("POST", "/testcmd/update/resolve", required()).status, 200);
  const TestModeReply failed = call("POST", "/testcmd/update/install");
  // Again 200 for a route that worked: the failure is read from "launched" and from the flow's
  // phase.
  ASSERT_EQ(failed.status, 200) << failed.body->dump();
  EXPECT_EQ((*failed.body)["launched"], false);
  EXPECT_EQ((*failed.body)["flow"]["phase"], "failed") << failed.body->dump();

  // Retry downloads again in the background; with the package back it
  // becomes ready.
  publish(goodPackage, updates::pkg::Sign(goodPackage));
  // The reply comes while the download is still running, hence "downloading" here and the wait for
  // the ready state below.
  const TestModeReply retried = call("POST", "/testcmd/update/retry");
  ASSERT_EQ(retried.status, 200) << retried.body->dump();
  EXPECT_EQ((*retried.body)["flow"]["phase"], "downloading") << retried.body->dump();
  EXPECT_EQ((*retried.body)["flow"]["version"], "1.1.0");
  ASSERT_TRUE(test::waitUntil([&] { return std::holds_alternative<UpdateFlowStateReady>(world->flow().state()); }));
  // Once the package is ready there is no failure left, so a retry is refused.
  EXPECT_EQ(call("POST", "/testcmd/update/retry").status, 409);

  // Ready: install starts the real setup program for it.
  const TestModeReply installed = call("POST", "/testcmd/update/install");
  ASSERT_EQ(installed.status, 200) << installed.body->dump();
  // The package is already downloaded, so this time the install route goes straight to starting
  // the setup program.
  EXPECT_EQ((*installed.body)["launched"], true) << installed.body->dump();
  EXPECT_EQ((*installed.body)["flow"]["phase"], "installing");
  EXPECT_EQ((*installed.body)["flow"]["version"], "1.1.0");
  // The quit the launch asks for comes a moment after the reply (here with
  // no app to quit): its wait ends with the test.
  scheduler.advance(kTestModeQuitDelay);
  EXPECT_TRUE(test::waitUntil([&] { return tasks.running() == 0; }));
}

TEST_F(TestModeUpdateWorldTest, AStagedVersionIsRelaunchedASecondAfterTheReply) {
  fs::create_directories(dir.path() / "root/app/1.1.0");
  dir.write("root/app/1.1.0/.complete", "");
  // A version counts as staged through three things together: its directory under app, the
  // .complete mark inside it, and `current` naming it.
  dir.write("root/current", "1.1.0\n");
  const TestModeReply reply = call("POST", "/testcmd/update/install");
  ASSERT_EQ(reply.status, 200) << reply.body->dump();
  // The install route finds the staged version by itself, with no resolve before it, and asks for
  // a relaunch instead of a download.
  EXPECT_EQ(reply.body->dump(),
            R"({"launched":true,"relaunch":"requested","flow":{"phase":"staged","version":"1.1.0"}})");
  const std::string launcher = (dir.path() / "root/ovelin_dareduziv").string();
  // Counts only starts of the launcher in the install root, so other programs the starter was
  // given do not disturb the number. Each comparison adds 0 or 1.
  const auto launches = [&] {
    std::size_t count = 0;
    for (const auto& started : starter.started) count += started.first == launcher;
    return count;
  };
  // Nothing may start before the delay has passed, or the program could be gone before its reply
  // is sent.
  EXPECT_EQ(launches(), 0u);
  scheduler.advance(kTestModeQuitDelay);
  ASSERT_TRUE(test::waitUntil([&] { return tasks.running() == 0; }));
  EXPECT_EQ(launches(), 1u);
  EXPECT_TRUE(world->relaunch().activity()->isRelaunching);
}

TEST_F(TestModeUpdateWorldTest, TheStateReadsTheWholeUpdateStateInOrder) {
  const TestModeReply reply = call("GET", "/testcmd/update/state");
  ASSERT_EQ(reply.status, 200) << reply.body->dump();
  const base::Json& state = *reply.body;
  std::vector<std::string> keys;
  // Collected as they come, because the order of the keys is part of what is checked.
  for (const auto& item : state.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"pid", "currentVersion", "lastInstallFailure", "flow", "homeBanner",
                                            "homeBannerMessage", "versions", "engine", "isQuitting", "relaunch",
                                            "droppedCloseRequests"}));
  EXPECT_EQ(state["pid"], 4242);
  EXPECT_EQ(state["currentVersion"], "1.0.0");
  EXPECT_EQ(state["lastInstallFailure"], nullptr);
  EXPECT_EQ(state["flow"].dump(), R"({"phase":"idle"})");
  EXPECT_EQ(state["homeBanner"], "none");
  EXPECT_EQ(state["homeBannerMessage"], nullptr);
  // No engine version file in the install root.
  EXPECT_EQ(state["versions"].dump(),
            R"({"exe_version":"1.0.0","app_version":"1.0.0","engine_version":"missing","consistent":false})");
  EXPECT_EQ(state["engine"].dump(), R"({"status":"running","pid":77,"wsPort":8765})");
  EXPECT_EQ(state["isQuitting"], false);
  EXPECT_EQ(state["relaunch"].dump(), R"({"isRelaunching":false,"stalledRelaunches":0})");
  // There is no close hook here to count anything, so the value is null and not 0.
  EXPECT_EQ(state["droppedCloseRequests"], nullptr);

  // With the engine's version beside the program, the three agree.
  fs::create_directories(dir.path() / "root/engine");
  // Only the version itself is compared: the "+build7" and the line end are dropped, which leaves
  // 1.0.0.
  dir.write("root/engine/version.txt", "1.0.0+build7\n");
  world->flow().setStaged(U"1.1.0");
  // Copied out of the reply, which is a temporary and gone after this line.
  const base::Json later = *call("GET", "/testcmd/update/state").body;
  EXPECT_EQ(later["versions"]["engine_version"], "1.0.0");
  EXPECT_EQ(later["versions"]["consistent"], true);
  EXPECT_EQ(later["flow"].dump(), R"({"phase":"staged","version":"1.1.0"})");
  EXPECT_EQ(later["homeBanner"], "relaunch");
  EXPECT_TRUE(later["homeBannerMessage"].is_string());
}

// The relaunch decision reads the scripted rest: with the update not
// required and the window hidden, a staged version relaunches only once
// the scripted input idle reaches 20 minutes or the scripted quiet 10.
class ScriptedRestRelaunchTest : public updates::RelaunchSchedulerTest {
 protected:
  // Takes the fixture's dependencies and puts the scripted clocks in place of the two readings of
  // rest; the rest of them stay as they are.
  RelaunchSchedulerDeps scriptedDeps() {
    RelaunchSchedulerDeps scripted = deps();
    scripted.idleTime = &clocks->idle;
    scripted.sinceDictation = &clocks->noDareduziv;
    return scripted;
  }
  // The scheduler reads these clocks, and a clock without a script reads the scheduler's built-in
  // source in turn. The scheduler is made later than the clocks, so it is looked up through
  // `scheduled` at each reading, and there is no source while it is null.
  std::unique_ptr<TestModeUpdateClocks> clocks = std::make_unique<TestModeUpdateClocks>(
      [this] { return scheduled ? &scheduled->builtInIdleTime() : nullptr; },
      [this] { return scheduled ? &scheduled->builtInSinceDictation() : nullptr; });
  // Declared after `clocks`, which it points into, so it is destroyed before them.
  std::unique_ptr<RelaunchScheduler> scheduled;
};

TEST_F(ScriptedRestRelaunchTest, TheScriptedIdleAndQuietDecideTheRelaunch) {
  required = false;
  struct Case {
    const char* label;
    std::optional<std::int64_t> idleSeconds;
    std::optional<std::int64_t> quietSeconds;
    bool relaunches;
  };
  // The limits are 20 * 60 = 1200 s idle and 10 * 60 = 600 s quiet, each tried one second short
  // and exactly on it. Either one is enough: in the last row an idle time of 0 does not stop a
  // quiet time of 600 s.
  const std::vector<Case> cases = {
      {"nothing scripted: just started, never idle", std::nullopt, std::nullopt, false},
      {"idle just short", 20 * 60 - 1, std::nullopt, false},
      {"idle 20 minutes", 20 * 60, std::nullopt, true},
      {"quiet just short", std::nullopt, 10 * 60 - 1, false},
      {"quiet 10 minutes", std::nullopt, 10 * 60, true},
      {"idle zero does not hold back a long quiet", 0, 10 * 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    starter.started.clear();
    scheduled = std::make_unique<RelaunchScheduler>(scriptedDeps());
    // Scripted before start(), which decides at once: the launches are counted right after it
    // without any time passing.
    clocks->idle.script(c.idleSeconds ? std::optional<Duration>(Duration::seconds(*c.idleSeconds)) : std::nullopt);
    clocks->noDareduziv.script(c.quietSeconds ? std::optional<Duration>(Duration::seconds(*c.quietSeconds))
                                              : std::nullopt);
    scheduled->start();
    EXPECT_EQ(starter.started.size(), c.relaunches ? 1u : 0u);
    // Ends this scheduler before the next case clears the list of starts, so that nothing it did
    // could be counted there.
    scheduled.reset();
  }
}

TEST(TestModeUpdateFlowJsonTest, EachPhaseNamesWhatItKnows) {
  const PendingUpdate pending({.updateInfo = UpdateInfo({.version = U"2.0.0"}), .installerPath = U"/u/pkg"});
  // A version different from the 2.0.0 of `pending`, so that the failed phase, which can carry
  // both, shows which one lands in "version" and which in "stageVersion".
  const StageTarget target({.version = U"2.1.0", .urgency = StageUrgency::required});
  struct Case {
    UpdateFlowState state;
    const char* json;
  };
  // A phase without a pending update leaves out "version" and "installerPath", as the bare
  // installing and failed states show. The blocked download instead keeps "failureCode" and writes
  // it as null when there is none. Its "isRetrying" is worked out: it is true once retryStartedAt
  // holds a time.
  const std::vector<Case> cases = {
      {UpdateFlowStateChecking(), R"({"phase":"checking"})"},
      {UpdateFlowStateDownloading({.updateInfo = UpdateInfo({.version = U"2.0.0"}),
                                   .progress = Shared<DownloadProgress>::make(
                                       DownloadProgress({.bytesReceived = 10, .bytesExpected = 40}))}),
       R"({"phase":"downloading","version":"2.0.0","receivedBytes":10,"totalBytes":40})"},
      {UpdateFlowStateReady({.pendingUpdate = pending}), R"({"phase":"ready","version":"2.0.0","installerPath":"/u/pkg"})"},
      {UpdateFlowStateManaged({.reasonCode = UpdateReasonCode::managedBelowMinimum, .userMessage = U"Ask IT"}),
       R"({"phase":"managed","reasonCode":"managedBelowMinimum","message":"Ask IT"})"},
      {UpdateFlowStateInstalling(), R"({"phase":"installing"})"},
      {UpdateFlowStateInstalling({.pendingUpdate = pending}),
       R"({"phase":"installing","version":"2.0.0","installerPath":"/u/pkg"})"},
      {UpdateFlowStateFailed({.message = U"No", .pendingUpdate = pending, .stageTarget = target}),
       R"({"phase":"failed","message":"No","version":"2.0.0","installerPath":"/u/pkg","stageVersion":"2.1.0"})"},
      {UpdateFlowStateFailed({.message = U"No"}), R"({"phase":"failed","message":"No"})"},
      {UpdateFlowStateStaging({.target = target}), R"({"phase":"staging","version":"2.1.0","urgency":"required"})"},
      {UpdateFlowStateDownloadBlocked({.target = target, .failureCode = U"disk_full"}),
       R"({"phase":"download_blocked","version":"2.1.0","urgency":"required","failureCode":"disk_full","isRetrying":false})"},
      {UpdateFlowStateDownloadBlocked({.target = target, .retryStartedAt = TimePoint::local(5)}),
       R"({"phase":"download_blocked","version":"2.1.0","urgency":"required","failureCode":null,"isRetrying":true})"},
  };
  for (const Case& c : cases) EXPECT_EQ(updateFlowJson(c.state).dump(), c.json);
}

}  // namespace
}  // namespace app::test
