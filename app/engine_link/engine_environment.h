#pragma once
// The environment the engine child is started with, the speech-recognition
// mode, the evaluation feature-flag override, the device id and the link
// token of a launch.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/engine_link/stt_mode.h"
#include "app/store/records/account_records.h"
#include "base/secret.h"

namespace app {

class LoggingService;

// An ordered map of variables: a later write of a name replaces its value
// in place.
class EngineEnvironment {
 public:
  void set(std::string_view name, std::string value);
  void remove(std::string_view name);
  const std::string* find(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
  // The names, joined by ", ".
  std::string names() const;

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

struct EngineEnvironmentInputs {
  // The app's own environment.
  std::function<std::optional<std::string>(std::string_view)> appEnv;
  long parentPid = 0;
  std::string buildChannel;
  std::string backendBaseUrl;
  std::string sttSocketBaseUrl;
  // "production", "staging" or "local".
  std::string environmentName;
  std::string appVersion;
  std::optional<base::Secret> activeJwt;
  base::Secret crashReportDsn;
  std::optional<std::int64_t> accountId;
  // A configuration value by key ("" when none).
  std::function<std::string(std::string_view)> configValue;
  // The value stored under "stt_assembly_sync_api_enabled".
  std::optional<std::string> storedSyncApiValue;
  std::optional<FeatureFlag> userFlags;
  std::string deviceId;
  std::filesystem::path homeDir;
  // Told the mode the engine is started with, when given.
  CurrentSttMode* currentMode = nullptr;
};

// The recognition socket's address the engine is told of: the app's own
// VESTREL_STT_WS_URL when set, else the socket base address and the
// recognition path.
std::string sttSocketUrl(const EngineEnvironmentInputs& in);

// The 28 configuration keys handed through to the engine.
const std::vector<std::string_view>& passThroughConfigKeys();

EngineEnvironment buildEngineEnvironment(const EngineEnvironmentInputs& inputs, LoggingService& logging);

// Messages go to `report` when given.
std::optional<FeatureFlag> parseEvalFeatureFlags(std::optional<std::string_view> raw,
                                                 const std::function<void(const std::string&)>& report = {});

// "ASSEMBLY_SYNC", "ASSEMBLY" or "MISTRAL".
std::string chooseSttMode(const std::optional<FeatureFlag>& evalFlags, const std::optional<std::string>& stored,
                          const std::optional<FeatureFlag>& userFlags);

// The engine's device id: the first 16 hexadecimal digits of hostDeviceId;
// "unknown" when the host name cannot be read.
std::string computeDeviceId(const std::function<std::optional<std::string>()>& hostName = {});

// 32 random bytes in hexadecimal, fresh for each launch.
base::Secret newLinkToken();

}  // namespace app
