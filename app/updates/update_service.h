#pragma once
// The in-app path to a new version when no updater stages it: the package
// of an UpdateInfo downloaded into the private update folder and verified
// (SHA-256 and signature), kept as the pending update across restarts
// ("pending_update"), and installed by handing the open, verified file to
// the setup program of the running version, which writes app/<v> and
// points "current" at it; the launcher then starts the new version once
// this process has ended. A start also reads the last install's result
// file and removes packages 8 or more days old.
#include <qcoro/qcorotask.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/preferences/local_preferences.h"
#include "app/store/records/clock.h"
#include "app/store/records/update_records.h"
#include "app/updates/download_cancel.h"
#include "app/updates/install_layout.h"
#include "app/updates/installer_download.h"
#include "app/updates/process_starter.h"
#include "base/json_fwd.h"

namespace platform {
class UpdateInProgressLock;
}

namespace app {

class HttpClient;
class LoggingService;
class WorldEnd;

// The pending update's stored form and its reader (none for text of
// another shape; `error` says why).
base::Json toJson(const UpdateInfo& info);
std::optional<UpdateInfo> updateInfoFromJson(const base::Json& json);
base::Json toJson(const PendingUpdate& pending);
std::optional<PendingUpdate> pendingUpdateFromJson(const base::Json& json, std::string* error);

struct UpdateDownloadResult {
  // downloaded (value: the path), rejected (value: the code), failed
  // (value: the reason), cancelled (value: the canceller's reason).
  enum class Kind { downloaded, rejected, failed, cancelled };
  Kind kind = Kind::failed;
  std::string value;
  bool operator==(const UpdateDownloadResult&) const = default;
};

using DownloadProgressListener = std::function<void(std::int64_t received, std::int64_t total)>;

struct UpdateServiceOptions {
  // The running version ("0.0.0" when unknown).
  std::string currentVersion;
  std::optional<InstallLayout> layout;
  // The running program, for the update-in-progress lock's name.
  std::string programPath;
  // Where that lock lies (platform::UpdateLockFolder for a run).
  std::filesystem::path runtimeFolder;
  std::filesystem::path updatesFolder;
  UpdateStorage storage;
  std::chrono::milliseconds retryUnit{2000};
  // A download attempt's bounds: the wait for the reply's head, then the
  // silence between two pieces of the package.
  std::chrono::milliseconds sendTimeout{10000};
  std::chrono::milliseconds receiveTimeout{600000};
  int processId = 0;
};

// This run's options: the layout of the running program, the update
// lock's folder, the private update folder and the build's storage.
UpdateServiceOptions updateServiceOptionsForRun(std::string currentVersion);

class UpdateService {
 public:
  // `downloads`: the client the packages come through.
  UpdateService(UpdateServiceOptions options, HttpClient& downloads, LocalPreferences& preferences,
                ProcessStarter& starter, const WallClock& clock, LoggingService& logging, WorldEnd* end);
  ~UpdateService();
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  // Without a layout the app cannot install itself.
  bool supported() const { return options_.layout.has_value(); }
  const std::optional<InstallLayout>& layout() const { return options_.layout; }
  // Where update packages may be downloaded from.
  const UpdateStorage& storage() const { return options_.storage; }
  const std::string& currentVersion() const { return options_.currentVersion; }
  // The client the packages come through.
  HttpClient& downloads() const { return downloads_; }
  const std::optional<std::string>& lastInstallFailure() const { return last_install_failure_; }

  // The start's work, once.
  void ensureInitialized();

  // One download per key (version, digest, address) at a time; a second
  // caller with the same key shares the first one's result.
  QCoro::Task<UpdateDownloadResult> download(UpdateInfo info, std::shared_ptr<DownloadCancel> cancel,
                                             DownloadProgressListener progress);
  // The same, reusing the valid pending update and storing the new one.
  QCoro::Task<UpdateDownloadResult> downloadSilently(UpdateInfo info, std::shared_ptr<DownloadCancel> cancel,
                                                     DownloadProgressListener progress);
  std::optional<PendingUpdate> validPendingUpdate();
  void clearPendingUpdate();
  // True once the new version is in place and the launcher waits for this
  // process to end; the caller then quits.
  QCoro::Task<bool> installUpdate(std::string installerPath, std::string version);
  QCoro::Task<bool> installPendingUpdate();
  // Whether the update-in-progress lock is held by this process.
  bool holdsUpdateLock() const { return update_lock_ != nullptr; }

  // The leading digits and dots compared part by part (three parts).
  bool isNewerVersion(std::string_view candidate, std::string_view current);

 private:
  struct Flight;
  void loadPendingUpdate();
  void readPreviousInstallResult();
  void cleanupOldInstallers();
  void savePendingUpdate();
  void deletePackage(const std::string& path);
  // The attempts at the package into its part file; the result the
  // download answers.
  QCoro::Task<UpdateDownloadResult> transfer(std::shared_ptr<Flight> flight, std::string url, std::string digest,
                                             std::string version, std::string fileName);
  // The progress in ten-percent steps.
  void logProgress(Flight& flight, std::int64_t received, std::int64_t total);

  UpdateServiceOptions options_;
  HttpClient& downloads_;
  LocalPreferences& preferences_;
  ProcessStarter& starter_;
  const WallClock& clock_;
  LoggingService& logging_;
  WorldEnd* end_;
  bool initialized_ = false;
  std::optional<PendingUpdate> pending_;
  std::optional<std::string> last_install_failure_;
  std::shared_ptr<Flight> flight_;
  std::unique_ptr<platform::UpdateInProgressLock> update_lock_;
};

}  // namespace app
