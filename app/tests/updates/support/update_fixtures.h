/*
 * Builds the update tests' world in layers, where a fixture derives from a smaller one and adds
 * its parts. UpdateServiceTest supplies the folders, server, clock and service; UpdateFlowTest
 * puts the flow on top; the coordinator, world and relaunch fixtures build on that. Scripted parts
 * read plain fields through lambdas that capture this, so a test changes an answer by assigning a
 * field, even after the object under test exists. Members are initialized in declaration order,
 * and later ones take earlier ones, so their order matters.
 */
#pragma once
// The update client's test ground: an install root with version 1.0.0
// running (the real setup program beside it), the storage and the resolve
// route on one loopback server, and the service, flow, coordinator and
// relaunch scheduler over them.
#include <QNetworkAccessManager>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/failures/api_runner.h"
#include "app/core/http/dio_client.h"
#include "app/core/time/detached_tasks.h"
#include "app/store/db/world_end.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/memory_preferences.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/store/db/support/run_task.h"
#include "app/updates/relaunch_scheduler.h"
#include "app/updates/update_flow.h"
#include "app/updates/update_policy_coordinator.h"
#include "app/updates/update_policy_reader.h"
#include "app/updates/update_service.h"
#include "app/updates/update_world.h"
#include "platform/tests/fakes/scoped_env.h"
#include "platform/tests/fakes/temp_dir.h"
#include "updater/tests/support/test_package.h"
#include "updater/verify/package_verification.h"

namespace app::test::updates {

namespace fs = std::filesystem;
namespace pkg = ovelin::updater::testing;

using test::MemoryPreferences;

// Time stands still until a test assigns at, so results that depend on the clock repeat exactly.
class FixedClock final : public WallClock {
 public:
  TimePoint now() const override { return at; }
  // Counted in microseconds, the unit RelaunchSchedulerTest::advance adds to.
  TimePoint at = TimePoint::local(1'700'000'000'000'000);
};

// Starts no process: it keeps the program and arguments of an accepted start for the test to
// compare.
class RecordingStarter final : public ProcessStarter {
 public:
  bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override {
    // An empty optional never equals a string, so nothing is refused by default. A refused start
    // leaves no entry in started.
    if (refused == program) return false;
    started.emplace_back(program, arguments);
    return true;
  }
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  // A program that cannot be started (none: every one starts).
  std::optional<std::string> refused;
};

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// string, the same as an empty file.
inline std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An install root with version 1.0.0 running (the real setup program beside
// it), the storage on a loopback server and the service over both.
class UpdateServiceTest : public ::testing::Test {
 protected:
  // The body runs once the members exist, so dir and server are ready to use. The version folder
  // is created before the copy because copy_file does not create missing parents.
  UpdateServiceTest() {
    fs::create_directories(dir.path() / "root/app/1.0.0");
    fs::copy_file(APP_TEST_SETUP_PROGRAM, dir.path() / "root/app/1.0.0/ovelin_dareduziv_setup");
    dir.write("root/app/1.0.0/.complete", "");
    dir.write("root/current", "1.0.0\n");
    fs::create_directories(dir.path() / "run");
    fs::create_directories(dir.path() / "xdg/ovelin_dareduziv");
    package = pkg::BuildPackage("1.1.0");
    // package is assigned first, and the signature is made from the same bytes that the server
    // will hand out and sha() will hash.
    publish(package, pkg::Sign(package));
  }

  // Makes a service over the fixture's parts with working defaults. It receives a pointer to the
  // fixture's end, so the service should not outlive the fixture.
  std::unique_ptr<UpdateService> makeService(const std::function<void(UpdateServiceOptions&)>& adjust = {}) {
    UpdateServiceOptions options;
    options.currentVersion = "1.0.0";
    options.programPath = (dir.path() / "root/app/1.0.0/ovelin_dareduziv").string();
    options.layout = InstallLayout::fromExecutable(options.programPath);
    options.runtimeFolder = dir.path() / "run";
    options.updatesFolder = dir.path() / "cache/Ovelin/updates";
    options.storage = {server.baseUrl() + "/", "dareduziv-updates"};
    options.retryUnit = std::chrono::milliseconds(0);
    options.processId = 4242;
    // Runs after the defaults and before construction, so a test can override any option. An empty
    // std::function has to be skipped, since calling it throws.
    if (adjust) adjust(options);
    return std::make_unique<UpdateService>(options, downloads, preferences, starter, clock, logging.service, &end);
  }

  // Scripts two paths for a name: pkg-1.1.0.tar.gz is served with body and pkg-1.1.0.tar.gz.sig
  // with signature. Passing a signature that does not belong to the body gives a package that
  // should fail verification.
  void publish(const std::string& body, const std::string& signature, const std::string& name = "pkg-1.1.0.tar.gz") {
    test::ScriptedReply archive;
    archive.body = body;
    server.script("/dareduziv-updates/" + name, archive);
    test::ScriptedReply sig;
    sig.body = signature;
    server.script("/dareduziv-updates/" + name + ".sig", sig);
  }

  // The hash is the caller's, not computed here, so a test can pass sha() for a match or any other
  // text for a mismatch. The version stays 1.1.0 whatever the name.
  UpdateInfo info(const std::string& sha, const std::string& name = "pkg-1.1.0.tar.gz") const {
    return UpdateInfo({.version = U"1.1.0",
                       .downloadUrl = toText(server.baseUrl() + "/dareduziv-updates/" + name),
                       .sha256 = toText(sha)});
  }
  std::string sha() const { return ovelin::updater::Sha256Hex(package); }

  // Compares the whole path, so a request for the .sig file is not counted. Each comparison adds 0
  // or 1.
  int packageRequests() const {
    int count = 0;
    for (const auto& request : server.requests()) count += request.path == "/dareduziv-updates/pkg-1.1.0.tar.gz";
    return count;
  }

  // Declared before the members whose initializers use its path, and so destroyed after them.
  platform::testing::TempDir dir;
  // The setup program puts the service's unit, the icon and the menu entry
  // in the user's folders: these are the test's own.
  platform::env::ScopedEnv userFolders{{"XDG_CONFIG_HOME", (dir.path() / "config").string()},
                                       {"XDG_DATA_HOME", (dir.path() / "data").string()}};
  test::RecordedLogging logging;
  test::ScriptedHttpServer server;
  // The service's download client, built as the program builds its own.
  QNetworkAccessManager downloadNetwork;
  // Takes downloadNetwork, which therefore has to be declared above it.
  HttpClient downloads{updateClientSettings(), downloadNetwork};
  MemoryPreferences preferences;
  RecordingStarter starter;
  FixedClock clock;
  WorldEnd end;
  std::string package;
};

class UpdateFlowTest : public UpdateServiceTest {
 protected:
  // The policy reader looks for its folders in the test's own xdg folder, so a policy installed on
  // the machine does not affect the result. The service and the authorizer are declared before
  // flow because flow is built from them.
  UpdateFlowTest()
      : service(makeService()),
        policy([this] { return std::vector<fs::path>{dir.path() / "xdg"}; }, logging.service),
        authorizer(policy, logging.service),
        flow(*service, authorizer, [this] { return dictating; }, clock, logging.service) {
    // Collects the states the flow reports, in order, so a test can check the path taken and not
    // just where it ended.
    flow.listen([this](const UpdateFlowState& state) { states.push_back(state); });
  }
  // True when the flow's current state holds the alternative S, as in is<UpdateFlowStateReady>().
  template <class S>
  bool is() const {
    return std::holds_alternative<S>(flow.state());
  }

  std::unique_ptr<UpdateService> service;
  UpdatePolicyReader policy;
  UpdateAuthorizer authorizer;
  bool dictating = false;
  UpdateFlow flow;
  std::vector<UpdateFlowState> states;
};

// Stands in for the updater: status and stage count or record their calls and answer from the
// public fields. requestUserDownload accepts without recording anything.
class ScriptedUpdater final : public UpdaterClient {
 public:
  explicit ScriptedUpdater(UpdaterMode mode) : mode_(mode) {}
  UpdaterMode mode() const override { return mode_; }
  QCoro::Task<std::optional<UpdaterStatus>> status() override {
    ++statusReads;
    // Copied for the same reason as in stage: co_return moves from a local, and reported must be
    // intact for the next read.
    std::optional<UpdaterStatus> answer = reported;
    co_return answer;
  }
  QCoro::Task<StageOutcome> stage(StageTarget target, bool force) override {
    staged.push_back(target);
    forced.push_back(force);
    // A copy: the coroutine's return moves from what it is given, and the
    // scripted answer stays for the next call.
    StageOutcome answer = outcome;
    co_return answer;
  }
  QCoro::Task<StageOutcome> requestUserDownload(Text, bool) override { co_return StageOutcomeAccepted(); }
  StageOutcome outcome = StageOutcomeAccepted();
  std::optional<UpdaterStatus> reported = UpdaterStatus({.updaterVersion = U"1.0.0"});
  int statusReads = 0;
  std::vector<StageTarget> staged;
  std::vector<bool> forced;

 private:
  UpdaterMode mode_;
};

class UpdatePolicyCoordinatorTest : public UpdateFlowTest {
 protected:
  // Runs the coroutine to its end before returning, so a test can look at the flow and the request
  // counts right after the call.
  std::optional<UpdateCheckResult> refresh(bool throttled = false) {
    return test::runTask(coordinator.refresh("home", throttled));
  }
  // Scripts the body of the resolve route. It has to be called before the refresh that should
  // receive it.
  void decide(const std::string& json) {
    test::ScriptedReply reply;
    reply.body = json;
    server.script("/v1/tarvik/app_updates/resolve", reply);
  }
  int resolves() const {
    int count = 0;
    for (const auto& request : server.requests()) count += request.path == "/v1/tarvik/app_updates/resolve";
    return count;
  }
  // The hash and address are those of the package the constructor published, so a download that
  // follows this decision finds matching bytes.
  std::string optionalUpdate() const {
    return R"({"action":"OPTIONAL_UPDATE","reason_code":"TARGET_AVAILABLE","target_version":"1.1.0","sha256":")" +
           sha() + R"(","download_url":")" + server.baseUrl() + R"(/dareduziv-updates/pkg-1.1.0.tar.gz"})";
  }

  QNetworkAccessManager network;
  HttpClient client{{.baseUrl = server.baseUrl(), .headers = {}}, network};
  ErrorMapper mapper{logging.service};
  ApiRunner runner{mapper, logging.service};
  UpdateResolveRepository resolver{client, runner, logging.service};
  RandomUuidSource uuids;
  test::FakeScheduler scheduler;
  // Null until a test sets it, so the coordinator starts without an updater client. It is read
  // through a lambda, as stagedVersion is, and may be changed between refreshes.
  UpdaterClient* updater = nullptr;
  std::optional<std::string> stagedVersion;
  // Declared last because it is wired to the members above it and to the flow of the base fixture.
  UpdatePolicyCoordinator coordinator{{.resolver = resolver,
                                       .flow = flow,
                                       .service = *service,
                                       .policy = policy,
                                       .authorizer = authorizer,
                                       .preferences = preferences,
                                       .uuids = uuids,
                                       .scheduler = scheduler,
                                       .clock = clock,
                                       .logging = logging.service,
                                       .updaterClient = [this] { return updater; },
                                       .buildChannel = "production",
                                       .stagedVersion = [this] { return stagedVersion; }}};
};

// The running program's update client over the fixture's parts.
class UpdateWorldTest : public UpdatePolicyCoordinatorTest {
 protected:
  // `resolve`: the resolve the world's checks ask (none: the fixture's).
  std::unique_ptr<UpdateWorld> build(UpdateResolveRepository* resolve = nullptr) {
    // The world gets the service and the resolver but not the fixture's flow or coordinator, so
    // those two do not show what the world does. Results are read from dialogs, events, quits and
    // the starter. The quit callback uses the comma operator: it counts the call, then returns a
    // success.
    return std::make_unique<UpdateWorld>(UpdateWorldDeps{
        .service = *service,
        .resolver = resolve != nullptr ? *resolve : resolver,
        .preferences = preferences,
        .scheduler = scheduler,
        .tasks = tasks,
        .logging = logging.service,
        .clock = clock,
        .uuids = uuids,
        .starter = starter,
        .buildChannel = "production",
        .configFolders = [this] { return std::vector<fs::path>{dir.path() / "xdg"}; },
        .processId = 4242,
        .window = {.inputIdle = {},
                   .windowVisible = {},
                   .windowFocused = {},
                   .requestQuit = [this] { return ++quits, Outcome<Unit>(Unit{}); },
                   .abandonQuit = {},
                   .shutdownStarted = {}},
        .showUpdateDialog = [this](const UpdateInfo& update) { dialogs.push_back(update); },
        .trackEvent = [this](std::string_view action, const base::Json& payload) {
          // Joins action and payload with a space, so one string comparison covers both.
          events.push_back(std::string(action) + " " + payload.dump());
        },
    });
  }
  DetachedTasks tasks;
  std::vector<UpdateInfo> dialogs;
  std::vector<std::string> events;
  int quits = 0;
};

// Plays a program still running from the 1.0.0 folder while the install root already points to
// 1.1.0. The constructor body writes those files after relauncher has been built, because members
// are initialized before the body runs.
class RelaunchSchedulerTest : public UpdateFlowTest {
 protected:
  RelaunchSchedulerTest() {
    fs::create_directories(dir.path() / "root/app/1.1.0");
    dir.write("root/app/1.1.0/.complete", "");
    dir.write("root/current", "1.1.0\n");
  }
  void advance(std::int64_t seconds) {
    // The clock moves before the scheduler, so callbacks fired by this call read the end time.
    // After advance(120) they see 120 seconds gone, even one due earlier; a test that needs the
    // times between takes smaller steps.
    clock.at = TimePoint::local(clock.at.microsecondsSinceEpoch() + seconds * 1'000'000);
    scheduler.advance(std::chrono::seconds(seconds));
  }

  test::FakeScheduler scheduler;
  bool required = true;
  bool visible = false;
  int quits = 0;
  int abandoned = 0;
  // The lambdas read the fields when called, so a test can flip required, visible or dictating on
  // a scheduler that already exists. The window counts as focused, but with visible false, the
  // default, the window state is hidden all the same.
  RelaunchSchedulerDeps deps() {
    return {.layout = InstallLayout::fromExecutable((dir.path() / "root/app/1.0.0/ovelin_dareduziv").string()),
            .flow = flow,
            .starter = starter,
            .scheduler = scheduler,
            .clock = clock,
            .logging = logging.service,
            .processId = 4242,
            .dictating = [this] { return dictating; },
            .updateRequired = [this] { return required; },
            .window = {.inputIdle = [] { return Duration(); },
                       .windowVisible = [this] { return visible; },
                       .windowFocused = [] { return true; },
                       .requestQuit = [this] { return ++quits, Outcome<Unit>(Unit{}); },
                       .abandonQuit = [this](bool) { ++abandoned; },
                       .shutdownStarted = [] { return false; }}};
  }
  // Stays below the fields above, since deps() binds the fake scheduler and must find it
  // constructed.
  RelaunchScheduler relauncher{deps()};
};

}  // namespace app::test::updates
