#include "updater/service/staging_factory.h"

#include "platform/env/environment.h"
#include "updater/download/curl_transport.h"
#include "updater/download/enterprise_release_downloader.h"
#include "updater/install/installer_launchers.h"
#include "updater/policy/release_manifest.h"

namespace ovelin::updater::posix {
namespace {

class PosixServiceStagingAttempt final : public ServiceStagingAttempt {
 public:
  PosixServiceStagingAttempt(const StagingJob& job, const std::string& data_folder, const std::atomic<bool>* stop,
                             const std::string& install_root, const AppVersion& running,
                             const InstallationSettings& settings, const std::string& storage_base)
      : transport_(stop, CaFileForRun()),
        http_(StagingDownloaderOptions(job.urgency, stop, storage_base), transport_, sleeper_),
        release_(job.target, settings, storage_base, http_, http_, hasher_),
        verifier_(PackageKind::Msi, settings),
        installer_(install_root, data_folder, running, verifier_) {}

  PackageDownloader& Downloader() override { return release_; }
  PackageVerifier& Verifier() override { return verifier_; }
  PackageInstaller& Installer() override { return installer_; }
  std::unique_ptr<InstallHandOff> TakeHandOff() override { return installer_.TakeHandOff(); }

 private:
  CurlTransport transport_;
  ThreadRetrySleeper sleeper_;
  HttpDownloader http_;
  PosixFileHasher hasher_;
  EnterpriseReleaseDownloader release_;
  PosixPackageVerifier verifier_;
  DetachedSetupInstaller installer_;
};

}  // namespace

std::optional<std::string> CaFileForRun() {
  auto file = platform::env::get("SSL_CERT_FILE");
  if (file && file->empty()) return std::nullopt;
  return file;
}

std::string HttpBaseOf(const std::string& storage_base) {
  return storage_base.starts_with("http://") ? storage_base : std::string();
}

DownloaderOptions StagingDownloaderOptions(TargetUrgency urgency, const std::atomic<bool>* stop,
                                           const std::string& storage_base) {
  return DownloaderOptions{kLargestEnterprisePackage, stop, HttpBaseOf(storage_base),
                           urgency == TargetUrgency::Eager};
}

std::unique_ptr<ServiceStagingAttempt> PosixServiceStagingFactory::Create(const StagingJob& job,
                                                                          const std::string& data_folder,
                                                                          const std::atomic<bool>* stop) {
  return std::make_unique<PosixServiceStagingAttempt>(job, data_folder, stop, install_root_, running_, settings_,
                                                      storage_base_);
}

}  // namespace ovelin::updater::posix
