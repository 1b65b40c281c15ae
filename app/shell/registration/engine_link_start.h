#pragma once
// The engine link as the main engine registers it: the link client and the
// engine's child process on the program's clock, sockets and processes,
// its inputs read at each engine start from the credential store (the
// token the app acts with, the account id, the stored speech-mode switch),
// the configuration file (the values handed through), the signed-in user's
// feature flags and the app's own environment.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/config/runtime_config_loader.h"
#include "app/engine_link/engine_environment.h"
#include "uiruntime/plugins/crash_reporting/crash_reporting.h"

namespace app {

class AppEnvironment;
class EngineLinkWorld;
class LoggingService;
class SecureStorage;
class ServiceRegistry;

struct EngineLinkStart {
  // The app's per-user data folder (the lifecycle journal's).
  std::filesystem::path dataFolder;
  std::filesystem::path programFolder;
  // AUTO_LAUNCH_ENGINE.
  bool autoLaunch = true;
  // The quit has begun: the link no longer reconnects.
  std::function<bool()> isQuitting = [] { return false; };
  // The app's own environment.
  std::function<std::optional<std::string>(std::string_view)> appEnv;
  // The app's crash-report client, for the engine's exits.
  std::shared_ptr<uiruntime::CrashReporting> crashReporting;
};

// The credential store's token the app acts with: the impersonation token
// when one is stored, else the user's; none when signed out.
std::optional<base::Secret> readActiveJwt(SecureStorage& storage);

// The recognition socket's base address: the backend's address with its
// web scheme turned into the WebSocket one.
std::string sttSocketBaseUrl(const AppEnvironment& environment);

// What the engine's environment is built from, as the store and the
// configuration hold it now; `userFlags`: the signed-in user's.
EngineEnvironmentInputs engineEnvironmentInputs(SecureStorage& storage, RuntimeConfigLoader& config,
                                                const AppEnvironment& environment, const EngineLinkStart& start,
                                                std::optional<FeatureFlag> userFlags = std::nullopt);

// What an engine start reads at that moment: the registry's credential
// store and configuration loader, and the account repository's flags of
// the signed-in user (none without an account repository).
EngineEnvironmentInputs engineStartInputs(ServiceRegistry& registry, const AppEnvironment& environment,
                                          const EngineLinkStart& start);

// What a session start's speech-mode choice reads besides the session's
// flags.
SessionSttInputs sessionSttInputs(SecureStorage& storage,
                                  std::function<std::optional<std::string>(std::string_view)> appEnv);

// Made at the first lookup of the engine process (or the link client),
// over the registry's configuration loader.
std::shared_ptr<EngineLinkWorld> makeEngineLink(ServiceRegistry& registry, const AppEnvironment& environment,
                                                EngineLinkStart start);

}  // namespace app
