#include "app/shell/test_mode/routes_update.h"

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/test_mode/close_drop_hook.h"
#include "app/shell/test_mode/scripted_resolve_repository.h"
#include "app/shell/test_mode/scripted_update_clocks.h"
#include "app/shell/test_mode/test_mode_server.h"
#include "app/shell/window/app_exit.h"
#include "app/store/records/text.h"
#include "app/updates/install_integrity.h"
#include "app/updates/update_world.h"
#include "app/updates/version_rules.h"
#include "base/json.h"

namespace app {
namespace {

constexpr std::string_view kTag = "TestModeUpdateRoutes";

// One of the scripted readings of the user's rest, as its route sets it.
struct ScriptedRest {
  // The body's key, and the errors when the clock is not the app's or the
  // value is no whole number of seconds.
  const char* key;
  const char* notScriptable;
  const char* badValue;
};

constexpr ScriptedRest kIdle{"idleSeconds", "idle_not_scriptable",
                             "idle_seconds_must_be_a_non_negative_integer_or_null"};
constexpr ScriptedRest kNoDareduziv{"noDareduzivSeconds", "no_dareduziv_not_scriptable",
                                    "no_dareduziv_seconds_must_be_a_non_negative_integer_or_null"};

// The seconds to script: none for an absent or null value; a failure for
// anything but a non-negative integer (or one too large to hold as a
// duration).
Outcome<std::optional<std::int64_t>> scriptedSeconds(const base::Json& body, const char* key) {
  const auto found = body.find(key);
  if (found == body.end() || found->is_null()) return std::optional<std::int64_t>();
  constexpr std::int64_t kMostSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000;
  if (found->is_number_unsigned() && found->get<std::uint64_t>() <= static_cast<std::uint64_t>(kMostSeconds)) {
    return std::optional<std::int64_t>(found->get<std::int64_t>());
  }
  return makeFailure<ValidationFailure>("not a non-negative integer");
}

// The route of one scripted reading.
template <class Clock>
TestModeRoute restRoute(const ScriptedRest& rest, std::function<Clock*()> clock) {
  return [&rest, clock = std::move(clock)](const TestModeRequest& request) -> QCoro::Task<TestModeReply> {
    Clock* scripted = clock();
    if (scripted == nullptr) co_return TestModeReply::error(409, rest.notScriptable);
    const Outcome<std::optional<std::int64_t>> seconds = scriptedSeconds(readJsonBody(request), rest.key);
    if (!seconds.ok()) co_return TestModeReply::error(400, rest.badValue);
    scripted->script(seconds.value() ? std::optional<Duration>(Duration::seconds(*seconds.value())) : std::nullopt);
    base::Json body = base::Json::object();
    body[rest.key] = base::json_or_null(seconds.value());
    co_return TestModeReply::json(std::move(body));
  };
}

base::Json textOrNull(const std::optional<Text>& text) {
  return text ? base::Json(toUtf8(*text)) : base::Json(nullptr);
}

// A pending update's version and installer path onto `json`, when one is
// known.
void addPending(base::Json& json, const std::optional<PendingUpdate>& pending) {
  if (!pending || (*pending)->installerPath.empty()) return;
  json["version"] = toUtf8((*pending)->updateInfo->version);
  json["installerPath"] = toUtf8((*pending)->installerPath);
}

base::Json homeBannerJson(const std::optional<HomeUpdateBannerModel>& model, base::Json& message) {
  message = nullptr;
  if (!model) return "none";
  return std::visit(
      [&message](const auto& banner) -> base::Json {
        using Banner = std::decay_t<decltype(banner)>;
        if constexpr (std::is_same_v<Banner, HomeUpdateBannerModelInstallingRequired>) {
          message = toUtf8(banner->message.value());
          return "installing_required";
        } else if constexpr (std::is_same_v<Banner, HomeUpdateBannerModelReadyToRelaunch>) {
          message = toUtf8(banner->message);
          return "relaunch";
        } else if constexpr (std::is_same_v<Banner, HomeUpdateBannerModelFailure>) {
          message = toUtf8(banner->message);
          return "failure";
        } else if constexpr (std::is_same_v<Banner, HomeUpdateBannerModelReadyToInstall>) {
          return "ready";
        } else if constexpr (std::is_same_v<Banner, HomeUpdateBannerModelManaged>) {
          message = textOrNull(banner->message);
          return "managed";
        } else if constexpr (std::is_same_v<Banner, HomeUpdateBannerModelRequiredUpdate>) {
          message = textOrNull(banner->message);
          return "required";
        } else {
          return "none";
        }
      },
      *model);
}

base::Json versionsJson(const InstallVersionReader* reader) {
  if (reader == nullptr) return base::Json{{"error", "the installation's versions are not read in this run"}};
  const Outcome<InstallVersions> versions = reader->read();
  if (!versions.ok()) return base::Json{{"error", toUtf8(versions.failure().message())}};
  base::Json json = versions.value().toMap();
  json["consistent"] = versions.value().isConsistent();
  return json;
}

base::Json engineJson(const std::optional<EngineProcessState>& engine) {
  if (!engine) return nullptr;
  base::Json json = base::Json::object();
  json["status"] = std::string(memberName((*engine)->status));
  json["pid"] = base::json_or_null((*engine)->pid);
  json["wsPort"] = enginePortOf(*engine);
  return json;
}

// What the routes share: their deps, the required update the last resolve
// found and whether the relaunch scheduler was started here.
struct UpdateRoutes {
  TestModeUpdateRouteDeps deps;
  std::optional<UpdateInfo> requiredUpdate;
  bool relaunchStarted = false;

  // Once per process, before the first update route that finds the update
  // client: its periodic relaunch check runs from then on.
  void ensureRelaunchScheduler() {
    UpdateWorld* world = deps.updates();
    if (relaunchStarted || world == nullptr) return;
    relaunchStarted = true;
    world->relaunch().start();
  }

  UpdateWorld& updates() {
    ensureRelaunchScheduler();
    UpdateWorld* world = deps.updates();
    if (world == nullptr) throw std::runtime_error("the update client is not built yet");
    return *world;
  }

  base::Json stateJson(UpdateWorld& world) {
    UpdateService& service = world.service();
    service.ensureInitialized();
    base::Json json = base::Json::object();
    json["pid"] = deps.processId;
    json["currentVersion"] = service.currentVersion().empty() ? "0.0.0" : service.currentVersion();
    const std::optional<std::string>& failure = service.lastInstallFailure();
    json["lastInstallFailure"] = failure ? base::Json(failure->substr(0, 80)) : base::Json(nullptr);
    json["flow"] = updateFlowJson(world.flow().state());
    base::Json message;
    json["homeBanner"] = homeBannerJson(deps.banner(), message);
    json["homeBannerMessage"] = std::move(message);
    json["versions"] = versionsJson(deps.versions());
    json["engine"] = engineJson(deps.engine());
    AppExit* exit = deps.exit();
    json["isQuitting"] = exit != nullptr && exit->state()->isQuitting;
    const RelaunchActivity& relaunch = world.relaunch().activity();
    json["relaunch"] = base::Json{{"isRelaunching", relaunch->isRelaunching},
                                  {"stalledRelaunches", relaunch->stalledRelaunches}};
    CloseDropHook* hook = deps.closeHook();
    json["droppedCloseRequests"] = hook != nullptr ? base::Json(hook->droppedCloseRequests()) : base::Json(nullptr);
    return json;
  }

  // `delay` from now, after the reply has gone: the app's quit; a failure is
  // logged.
  static void quitSoon(const std::shared_ptr<UpdateRoutes>& routes) {
    routes->deps.tasks.spawn([routes]() -> QCoro::Task<> {
      co_await sleepFor(routes->deps.scheduler, kTestModeQuitDelay);
      AppExit* later = routes->deps.exit();
      if (later == nullptr) co_return;
      const Outcome<Unit> quit = later->requestQuit();
      LoggingService* logging = routes->deps.logging();
      if (!quit.ok() && logging != nullptr) {
        logging->error("Quit for the test-mode request failed: " + toUtf8(quit.failure().message()), kTag,
                       LogDetails{});
      }
    });
  }
};

QCoro::Task<TestModeReply> resolveRoute(std::shared_ptr<UpdateRoutes> routes, const TestModeRequest& request) {
  const DesktopUpdateResolveDecisionDto decision = decodeResolveDecision(readJsonBody(request));
  UpdateWorld& world = routes->updates();
  ScriptedResolveRepository* resolver = routes->deps.resolver();
  if (resolver == nullptr) throw std::runtime_error("the resolve is not scriptable in this run");
  world.service().ensureInitialized();
  const std::string current =
      world.service().currentVersion().empty() ? std::string("0.0.0") : world.service().currentVersion();
  if (decision->targetVersion && !isVersionNewer(toUtf8(*decision->targetVersion), current)) {
    base::Json body = base::Json::object();
    body["error"] = "target_not_newer";
    body["targetVersion"] = toUtf8(*decision->targetVersion);
    body["currentVersion"] = current;
    co_return TestModeReply::json(std::move(body), 409);
  }
  resolver->script(decision);
  QCoro::Task<std::optional<UpdateCheckResult>> checking = world.coordinator().checkNow("test_mode");
  const std::optional<UpdateCheckResult> result = co_await checking;
  routes->requiredUpdate.reset();
  if (result && (*result)->updateInfo && (*(*result)->updateInfo)->isCritical) {
    routes->requiredUpdate = *(*result)->updateInfo;
  }
  base::Json body = base::Json::object();
  body["requiredUpdate"] =
      routes->requiredUpdate ? base::Json(toUtf8((*routes->requiredUpdate)->version)) : base::Json(nullptr);
  body["error"] = result ? textOrNull((*result)->error) : base::Json(nullptr);
  body["flow"] = updateFlowJson(world.flow().state());
  co_return TestModeReply::json(std::move(body));
}

QCoro::Task<TestModeReply> installRoute(std::shared_ptr<UpdateRoutes> routes) {
  UpdateWorld& world = routes->updates();
  UpdateFlow& flow = world.flow();
  if (world.relaunch().checkStaged()) {
    base::Json body = base::Json::object();
    body["launched"] = true;
    body["relaunch"] = "requested";
    body["flow"] = updateFlowJson(flow.state());
    routes->deps.tasks.spawn([routes]() -> QCoro::Task<> {
      co_await sleepFor(routes->deps.scheduler, kTestModeQuitDelay);
      if (UpdateWorld* later = routes->deps.updates()) later->relaunch().relaunchToUpdate();
    });
    co_return TestModeReply::json(std::move(body));
  }
  bool launched = false;
  if (const auto* ready = std::get_if<UpdateFlowStateReady>(&flow.state())) {
    const PendingUpdate pending = (*ready)->pendingUpdate;
    QCoro::Task<bool> installing =
        flow.install(toUtf8(pending->installerPath), toUtf8(pending->updateInfo->version));
    launched = co_await installing;
  } else if (!routes->requiredUpdate) {
    base::Json body = base::Json::object();
    body["error"] = "nothing_to_install";
    body["flow"] = updateFlowJson(flow.state());
    co_return TestModeReply::json(std::move(body), 409);
  } else {
    const UpdateInfo required = *routes->requiredUpdate;
    QCoro::Task<std::optional<std::string>> downloading = flow.download(required);
    const std::optional<std::string> installer = co_await downloading;
    if (installer) {
      QCoro::Task<bool> installing = flow.install(*installer, toUtf8(required->version));
      launched = co_await installing;
    }
  }
  base::Json body = base::Json::object();
  body["launched"] = launched;
  body["flow"] = updateFlowJson(flow.state());
  // The installer replaces the app once it has quit.
  if (launched) UpdateRoutes::quitSoon(routes);
  co_return TestModeReply::json(std::move(body));
}

QCoro::Task<TestModeReply> retryRoute(std::shared_ptr<UpdateRoutes> routes) {
  UpdateWorld& world = routes->updates();
  UpdateFlow& flow = world.flow();
  if (!std::holds_alternative<UpdateFlowStateFailed>(flow.state())) {
    base::Json body = base::Json::object();
    body["error"] = "nothing_to_retry";
    body["flow"] = updateFlowJson(flow.state());
    co_return TestModeReply::json(std::move(body), 409);
  }
  QCoro::Task<> retrying = flow.retry(world.updaterClient());
  co_await retrying;
  base::Json body = base::Json::object();
  body["flow"] = updateFlowJson(flow.state());
  co_return TestModeReply::json(std::move(body));
}

}  // namespace

base::Json updateFlowJson(const UpdateFlowState& state) {
  return std::visit(
      [](const auto& flow) -> base::Json {
        using Flow = std::decay_t<decltype(flow)>;
        base::Json json = base::Json::object();
        if constexpr (std::is_same_v<Flow, UpdateFlowStateIdle>) {
          json["phase"] = "idle";
        } else if constexpr (std::is_same_v<Flow, UpdateFlowStateChecking>) {
          json["phase"] = "checking";
        } else if constexpr (std::is_same_v<Flow, UpdateFlowStateDownloading>) {
          json["phase"] = "downloading";
          json["version"] = toUtf8(flow->updateInfo->version);
          json["receivedBytes"] = (*flow->progress)->bytesReceived;
          json["totalBytes"] = (*flow->progress)->bytesExpected;
        } else if constexpr (std::is_same_v<Flow, UpdateFlowStateReady>) {
          json["phase"] = "ready";
          json["version"] = toUtf8(flow->pendingUpdate->updateInfo->version);
          json["installerPath"] = toUtf8(flow->pendingUpdate->installerPath);
        } else if constexpr (std::is_same_v<Flow, UpdateFlowStateManaged>) {
          json["phase"] = "managed";
          json["reasonCode"] = std::string(memberName(flow->reasonCode));
          json["message"] = toUtf8(flow->userMessage);
        } else if constexpr (std::is_same_v<Flow, UpdateFlowStateInstalling>) {
          json["phase"] = "installing";
          addPending(json, flow->pendingUpdate);
        } else if constexpr (std::is_same_v<Flow, UpdateFlowStateFailed>) {
          json["phase"] = "failed";
          json["message"] = toUtf8(flow->message);
          addPending(json, flow->pendingUpdate);
          if (flow->stageTarget) json["stageVersion"] = toUtf8((*flow->stageTarget)->version);
        } else if constexpr (std::is_same_v<Flow, UpdateFlowStateStaging>) {
          json["phase"] = "staging";
          json["version"] = toUtf8(flow->target->version);
          json["urgency"] = std::string(memberName(flow->target->urgency));
        } else if constexpr (std::is_same_v<Flow, UpdateFlowStateStaged>) {
          json["phase"] = "staged";
          json["version"] = toUtf8(flow->version);
        } else {
          json["phase"] = "download_blocked";
          json["version"] = toUtf8(flow->target->version);
          json["urgency"] = std::string(memberName(flow->target->urgency));
          json["failureCode"] = textOrNull(flow->failureCode);
          json["isRetrying"] = flow->retryStartedAt != TimePoint();
        }
        return json;
      },
      state);
}

void addUpdateRoutes(TestModeServer& server, TestModeUpdateRouteDeps deps) {
  auto shared = std::make_shared<UpdateRoutes>(UpdateRoutes{std::move(deps), std::nullopt, false});
  server.addRoute("GET /testcmd/update/state", [shared](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
    co_return TestModeReply::json(shared->stateJson(shared->updates()));
  });
  server.addRoute("POST /testcmd/update/resolve",
                  [shared](const TestModeRequest& request) { return resolveRoute(shared, request); });
  server.addRoute("POST /testcmd/update/install", [shared](const TestModeRequest&) { return installRoute(shared); });
  server.addRoute("POST /testcmd/update/retry", [shared](const TestModeRequest&) { return retryRoute(shared); });
  const auto afterRelaunchStart = [shared](TestModeRoute route) -> TestModeRoute {
    return [shared, route = std::move(route)](const TestModeRequest& request) {
      shared->ensureRelaunchScheduler();
      return route(request);
    };
  };
  server.addRoute("POST /testcmd/update/idle", afterRelaunchStart(restRoute(kIdle, shared->deps.idleClock)));
  server.addRoute("POST /testcmd/update/no-dictation",
                  afterRelaunchStart(restRoute(kNoDareduziv, shared->deps.noDareduzivClock)));
  server.addRoute("POST /testcmd/update/drop-next-close",
                  [shared](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
                    shared->ensureRelaunchScheduler();
                    const Outcome<std::int64_t> dropped = dropNextClose(shared->deps.closeHook());
                    if (!dropped.ok()) co_return TestModeReply::error(409, "close_not_droppable");
                    base::Json body = base::Json::object();
                    body["droppedCloseRequests"] = dropped.value();
                    co_return TestModeReply::json(std::move(body));
                  });
  server.addRoute("POST /testcmd/update/quit", [shared](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
    shared->ensureRelaunchScheduler();
    AppExit* exit = shared->deps.exit();
    if (exit == nullptr) throw std::runtime_error("the app's quit is not installed yet");
    base::Json body = base::Json::object();
    body["quit"] = "requested";
    body["isQuitting"] = exit->state()->isQuitting;
    // After the reply has gone: the test client hears it before the app
    // begins to close.
    UpdateRoutes::quitSoon(shared);
    co_return TestModeReply::json(std::move(body));
  });
}

}  // namespace app
