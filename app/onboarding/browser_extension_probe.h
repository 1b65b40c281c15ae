#pragma once
// Whether the companion browser extension is present in the user's Chrome,
// Chromium or Edge, read from the local machine alone (the extension need
// not be running): the browsers' managed force-install policies first,
// then the profiles' extension folders and preferences. Every failure ends
// in "unknown" (or, for one preferences file, in no information); nothing
// throws.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/store/enums/ehr_enums.h"

namespace app {

class LoggingService;

// What one preferences file says of the extension.
enum class ExtensionPrefsState { disabled, enabled, noInformation };

class BrowserExtensionProbe {
 public:
  static constexpr const char* kDefaultExtensionId = "mfkcpajgohdnbliekpacgmhfodjnbkle";
  static constexpr const char* kLogTag = "BrowserExtensionProbe";

  struct Settings {
    std::string extensionId = kDefaultExtensionId;
    // The folder the managed policy folders ("etc/opt/chrome/...") sit
    // under: "/" for the machine, a temporary folder in tests.
    std::filesystem::path systemRoot = "/";
    // The process environment: XDG_CONFIG_HOME, else HOME's ".config",
    // holds the browsers' profile roots.
    std::map<std::string, std::string> environment{};
  };

  // Without `logging` the one warning is dropped.
  BrowserExtensionProbe(Settings settings, LoggingService* logging)
      : settings_(std::move(settings)), logging_(logging) {}

  // The whole answer, its file reads on a worker thread. Overlapping calls
  // are harmless: the probe keeps no state.
  QCoro::Task<ExtensionInstall> probe() const;

  // The steps, each usable on its own. They read the disk where they run
  // and may throw on a file-system error (probe() catches).
  static bool isForceInstalledByPolicy(const std::filesystem::path& systemRoot, const std::string& extensionId);
  // The folder that holds the profile roots; none when the environment
  // names none.
  static std::optional<std::filesystem::path> configHome(const std::map<std::string, std::string>& environment);
  // "Default" and "Profile N" folders, Chrome's, then Chromium's, then
  // Edge's, each root's in name order.
  static std::vector<std::filesystem::path> profileFolders(const std::filesystem::path& configHome);
  static bool isEnabledIn(const std::filesystem::path& profileFolder, const std::string& extensionId);
  static ExtensionPrefsState readExtensionState(const std::filesystem::path& preferencesFile,
                                                const std::string& extensionId);

  // The probe's work as it runs on the worker: the answer, or the error
  // that ended it.
  struct Scan {
    ExtensionInstall answer = ExtensionInstall::unknown;
    std::optional<std::string> error{};
  };
  static Scan scan(const Settings& settings);

 private:
  Settings settings_;
  LoggingService* logging_;
};

}  // namespace app
