#pragma once
// The service's staging attempts as built for real: the enterprise release
// download over libcurl, verification of the downloaded descriptor, and the
// detached setup of the running version.
#include <memory>
#include <string>

#include "updater/download/http_downloader.h"
#include "updater/policy/installation_settings.h"
#include "updater/service/updater_service_core.h"

namespace ovelin::updater::posix {

class PosixServiceStagingFactory final : public ServiceStagingFactory {
 public:
  PosixServiceStagingFactory(std::string install_root, AppVersion running, const InstallationSettings& settings,
                             std::string storage_base)
      : install_root_(std::move(install_root)),
        running_(running),
        settings_(settings),
        storage_base_(std::move(storage_base)) {}
  std::unique_ptr<ServiceStagingAttempt> Create(const StagingJob& job, const std::string& data_folder,
                                                const std::atomic<bool>* stop) override;

 private:
  std::string install_root_;
  AppVersion running_;
  const InstallationSettings& settings_;
  std::string storage_base_;
};

// The CA file of the run: SSL_CERT_FILE when set.
std::optional<std::string> CaFileForRun();

// The storage base's origin when it is plain http (a loopback base), which
// the downloader then allows; empty otherwise.
std::string HttpBaseOf(const std::string& storage_base);

// The downloader of a staging attempt: up to 2 GiB, stopped with the
// service, in background for an eager target (a required one goes at normal
// priority).
DownloaderOptions StagingDownloaderOptions(TargetUrgency urgency, const std::atomic<bool>* stop,
                                           const std::string& storage_base);

}  // namespace ovelin::updater::posix
