#pragma once
// Which deployment the module talks to and what every analytics event is
// stamped with: the environment, the backend's base address, the build
// channel and the version, all from the values this build was made with.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/enums/shell_enums.h"
#include "base/json.h"

namespace app {

// Texts fixed when the module is built (CMake cache values; a release build
// keeps the shipped defaults, a source build may pick "LOCAL").
struct EnvironmentSettings {
  std::string environmentName = "PRODUCTION";
  std::string backendBaseUrlOverride;
  std::string version = "0.6.82";
  std::string updateManifestUrl;
  std::string productionBackendBaseUrl;
  std::string stagingBackendBaseUrl;
};

EnvironmentSettings builtEnvironmentSettings();

// The run's backend override (OVELIN_BACKEND_BASE_URL): honoured only as a
// loopback origin, http:// or https:// to 127.0.0.1, ::1 or localhost with
// a port and nothing after it. Anything else is refused with one line told
// to `refused`, and the build's own backend stays.
std::optional<std::string> acceptedBackendOverride(std::optional<std::string> value,
                                                   const std::function<void(const std::string&)>& refused);
// The build's settings with the override of the process environment.
EnvironmentSettings runEnvironmentSettings(const std::function<void(const std::string&)>& refused);

// "PRODUCTION" and "LOCAL" in any case; any other text is staging.
Environment environmentNamed(std::string_view name);

std::string trimTrailingSlash(std::string_view text);

// The override (trimmed, one trailing slash dropped) when it is set, else
// the environment's address; local is http://127.0.0.1:8000.
std::string backendBaseUrl(Environment environment, const EnvironmentSettings& settings);

// "dogfood", "dev" or "production".
std::string buildChannel(const EnvironmentSettings& settings);

// The process's deployment, worked out once when the world is made.
class AppEnvironment {
 public:
  explicit AppEnvironment(EnvironmentSettings settings);

  Environment current() const { return current_; }
  bool isProduction() const { return current_ == Environment::production; }
  const EnvironmentSettings& settings() const { return settings_; }
  std::string backendBaseUrl() const { return app::backendBaseUrl(current_, settings_); }
  std::string buildChannel() const { return app::buildChannel(settings_); }

 private:
  EnvironmentSettings settings_;
  Environment current_;
};

// One product-analytics event; immutable.
class DareduzivEvent {
 public:
  DareduzivEvent(std::string action, base::Json payload, std::optional<std::string> dareduzivSessionUuid,
                 std::chrono::system_clock::time_point timestamp);

  const std::string& tag() const { return tag_; }
  const std::string& action() const { return action_; }
  const base::Json& payload() const { return payload_; }
  const std::optional<std::string>& dareduzivSessionUuid() const { return session_uuid_; }

  // The envelope the tracking endpoint takes.
  base::Json toJson(std::string_view appSessionId, std::optional<std::int64_t> accountId, std::string_view version,
                    const AppEnvironment& environment) const;

 private:
  std::string tag_ = "DAREDUZIV_DESKTOP";
  std::string action_;
  base::Json payload_;
  std::optional<std::string> session_uuid_;
  std::chrono::system_clock::time_point timestamp_;
};

}  // namespace app
