#pragma once
// The machine's update policy: "ovelin_dareduziv/update_policy.json" in the
// first XDG configuration folder ($XDG_CONFIG_DIRS, default /etc/xdg) that
// holds it, an object whose keys are the policy's value names:
//   "InstallType": text, "Enterprise" (any case) for a managed install;
//   "EnableAutoUpdate", "DisableUpdaterService": whole numbers 0 to
//     4294967295, set when not 0;
//   "UpdateChannel": text, empty meaning none.
// No file is the default policy. The update service reads the same file for
// "DisableUpdaterService".
#include <filesystem>
#include <functional>
#include <vector>

#include "app/core/failures/failures.h"
#include "app/store/records/update_records.h"

namespace app {

class LoggingService;

// Automatic updates on, a consumer install, no channel, the service allowed.
UpdatePolicy defaultUpdatePolicy();

class UpdatePolicyReader {
 public:
  using Folders = std::function<std::vector<std::filesystem::path>()>;

  // `folders`: the configuration folders, most important first.
  UpdatePolicyReader(Folders folders, LoggingService& logging)
      : folders_(std::move(folders)), logging_(logging) {}

  // Read anew at every call. An unreadable file, text that is no JSON
  // object or a value of the wrong kind is an UpdatePolicyFailure.
  Outcome<UpdatePolicy> read() const;
  // The policy, or the default one (with a warning) when it cannot be read.
  UpdatePolicy readOrDefault() const;

 private:
  Folders folders_;
  LoggingService& logging_;
};

// The process's XDG configuration folders.
std::vector<std::filesystem::path> processConfigFolders();

}  // namespace app
