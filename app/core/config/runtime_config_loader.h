#pragma once
// RuntimeConfigLoader: named configuration values. A non-empty build-time
// value always wins; otherwise the value comes from the optional override
// file "secrets.json" beside the desktop program, loaded once for the life
// of the process. No lookup fails: a bad file is logged and gives no
// overrides. Values are never logged.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace app {

class LoggingService;

struct RuntimeConfigSettings {
  // Build-time values by key; an empty value defers to the file.
  std::map<std::string, std::string, std::less<>> buildTime;
  // The shipped build embeds its configuration, so a missing file is normal.
  bool embeddedConfiguration = true;
  std::filesystem::path executableFolder;
};

// The build-time values this module was made with.
RuntimeConfigSettings builtRuntimeConfig(std::filesystem::path executableFolder);

class RuntimeConfigLoader {
 public:
  // Reads a whole file; nullopt when it cannot be read.
  using FileReader = std::function<std::optional<std::string>(const std::filesystem::path&, std::size_t limit)>;

  static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

  RuntimeConfigLoader(RuntimeConfigSettings settings, LoggingService& logging, FileReader reader = {});

  std::string getValue(std::string_view key, std::string_view fallback = {});
  std::vector<std::filesystem::path> candidatePaths() const;
  const base::Json& loadOnce();

 private:
  base::Json load();

  RuntimeConfigSettings settings_;
  LoggingService& logging_;
  FileReader reader_;
  std::optional<base::Json> loaded_;
};

}  // namespace app
