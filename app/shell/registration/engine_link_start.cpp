/*
 * Gathers what the speech engine's child process needs and builds the world that runs it.
 * makeEngineLink stores a callback in the process settings instead of ready values, so the
 * credential store, the configuration and the flags are read again whenever an environment is
 * built, and a sign-in made meanwhile is picked up. readActiveJwt gives the engine, the link
 * client and a session start the same choice of token.
 */
#include "app/shell/registration/engine_link_start.h"

#include <unistd.h>

#include <utility>

#include "app/account/auth/auth_repository.h"
#include "app/core/environment/environment.h"
#include "app/core/logging/logging_service.h"
#include "app/core/services/service_registry.h"
#include "app/engine_link/engine_link_world.h"
#include "app/store/db/secure_storage.h"
#include "app/core/failures/failures.h"
#include "base/ascii.h"
#include "base/failure.h"
#include "platform/env/environment.h"

namespace app {

std::optional<base::Secret> readActiveJwt(SecureStorage& storage) {
  // The order is the rule: a stored impersonation token wins. An empty string counts as not
  // stored, so an empty impersonate_jwt_token beside a filled jwt_token gives the latter.
  for (std::string_view key : {"impersonate_jwt_token", "jwt_token"}) {
    std::optional<std::string> token = storage.read(key);
    if (token && !token->empty()) return base::Secret(std::move(*token));
  }
  return std::nullopt;
}

std::string sttSocketBaseUrl(const AppEnvironment& environment) {
  const std::string base = environment.backendBaseUrl();
  // Only the scheme at the very start is exchanged; 8 and 7 are the lengths of the two prefixes,
  // so host, port and path stay as they are. The comparison is case-sensitive, and an address with
  // another scheme is returned unchanged.
  if (base.rfind("https://", 0) == 0) return "wss://" + base.substr(8);
  if (base.rfind("http://", 0) == 0) return "ws://" + base.substr(7);
  return base;
}

EngineEnvironmentInputs engineEnvironmentInputs(SecureStorage& storage, RuntimeConfigLoader& config,
                                                const AppEnvironment& environment, const EngineLinkStart& start,
                                                std::optional<FeatureFlag> userFlags) {
  EngineEnvironmentInputs inputs;
  inputs.appEnv = start.appEnv;
  inputs.parentPid = static_cast<long>(::getpid());
  inputs.buildChannel = environment.buildChannel();
  inputs.backendBaseUrl = environment.backendBaseUrl();
  inputs.sttSocketBaseUrl = sttSocketBaseUrl(environment);
  inputs.environmentName = base::ascii_lower(memberName(environment.current()));
  inputs.appVersion = environment.settings().version;
  inputs.activeJwt = readActiveJwt(storage);
  // The crash-report endpoint is an installation setting like the app's own.
  inputs.crashReportDsn = base::Secret(config.getValue("SENTRY_DSN"));
  inputs.accountId = storage.accountId();
  RuntimeConfigLoader* values = &config;
  // Keeps a pointer to the loader, so the inputs must not be used after config is gone.
  inputs.configValue = [values](std::string_view key) { return values->getValue(key); };
  inputs.storedSyncApiValue = storage.read("stt_assembly_sync_api_enabled");
  inputs.userFlags = std::move(userFlags);
  inputs.deviceId = computeDeviceId();
  inputs.homeDir = platform::env::home_dir();
  return inputs;
}

EngineEnvironmentInputs engineStartInputs(ServiceRegistry& registry, const AppEnvironment& environment,
                                          const EngineLinkStart& start) {
  std::optional<FeatureFlag> flags;
  if (registry.isRegistered<AuthRepository>()) flags = registry.get<AuthRepository>().currentFlags();
  // The registration's loader: the file was read once for the whole run.
  return engineEnvironmentInputs(registry.get<SecureStorage>(), registry.get<RuntimeConfigLoader>(), environment, start,
                                 std::move(flags));
}

std::shared_ptr<EngineLinkWorld> makeEngineLink(ServiceRegistry& registry, const AppEnvironment& environment,
                                                EngineLinkStart start) {
  LoggingService& logging = registry.get<LoggingService>();
  SecureStorage* storage = &registry.get<SecureStorage>();
  ServiceRegistry* services = &registry;
  const AppEnvironment* env = &environment;
  LoggingService* logs = &logging;

  EngineLinkSettings settings;
  settings.dataFolder = start.dataFolder;
  settings.appVersion = environment.settings().version;
  settings.crashReporting = start.crashReporting;
  settings.process.autoLaunchBuildFlag = start.autoLaunch;
  settings.process.dogfoodBuild = environment.buildChannel() == "dogfood";
  settings.process.paths = engineInstallPaths(start.programFolder);
  // The world the start's environment reports its speech mode to; set
  // below, before any start can run.
  auto made = std::make_shared<EngineLinkWorld*>(nullptr);
  settings.process.buildEnvironment = [services, env, logs, start, made]() -> Outcome<EngineEnvironment> {
    try {
      EngineEnvironmentInputs inputs = engineStartInputs(*services, *env, start);
      // Points into the world itself, so that the mode chosen while building the environment lands
      // there. The pointer lives in local inputs and is not kept by this callback.
      if (*made != nullptr) inputs.currentMode = &(*made)->currentSttMode();
      return Outcome<EngineEnvironment>(buildEngineEnvironment(inputs, *logs));
    } catch (...) {
      // The start reports it as its environment step's failure.
      return Outcome<EngineEnvironment>(makeFailure<EngineProcessFailure>(
          "The engine's environment could not be built: " + base::failure_message(std::current_exception())));
    }
  };
  settings.link.isQuitting = start.isQuitting;
  settings.link.readActiveJwt = [storage] { return readActiveJwt(*storage); };
  // The callback inside the settings reaches the world through the raw pointer stored in made. A
  // shared_ptr there would make the world own itself through its own settings, and it would never
  // be destroyed.
  auto world = std::make_shared<EngineLinkWorld>(logging, std::move(settings));
  *made = world.get();
  return world;
}

SessionSttInputs sessionSttInputs(SecureStorage& storage,
                                  std::function<std::optional<std::string>(std::string_view)> appEnv) {
  return SessionSttInputs{std::move(appEnv), storage.read("stt_assembly_sync_api_enabled"), readActiveJwt(storage)};
}

}  // namespace app
