#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/env/xdg_dirs.h"
#include "updater/download/curl_transport.h"
#include "updater/download/enterprise_release_downloader.h"
#include "updater/install/installer_launchers.h"
#include "updater/modes/updater_modes.h"
#include "updater/policy/installation_settings.h"
#include "updater/policy/package_policy.h"
#include "updater/policy/release_manifest.h"
#include "updater/policy/update_policy.h"
#include "updater/service/data_folder.h"
#include "updater/service/restart_backoff.h"
#include "updater/service/service_control.h"
#include "updater/service/staging_factory.h"
#include "updater/service/updater_service_core.h"

namespace ovelin::updater {
namespace {

constexpr std::uint64_t kLargestUserPackage = 1073741824ULL;

std::optional<std::string> RuntimeDir(const UpdaterEnvironment& environment) {
  auto dir = environment.lookup("XDG_RUNTIME_DIR");
  if (!dir || dir->empty() || !dir->starts_with('/')) return std::nullopt;
  return dir;
}

std::string UnitFolder(const UpdaterEnvironment& environment) {
  return (platform::env::xdg_config_home(environment.lookup, environment.home) / "systemd" / "user").string();
}

// Old setup packages of other versions.
void CleanOldSetups(const std::string& folder, const std::string& kept) {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = item.path().filename().string();
    if (name.starts_with("OvelinDareduziv-Setup-") && !name.starts_with(kept) && !item.is_directory(error)) {
      std::filesystem::remove(item.path(), error);
    }
  }
}

}  // namespace

std::optional<RunningInstall> LocateRunningInstall(std::string_view program_path) {
  auto root = InstallRootFromVersionFolder(program_path);
  if (!root) return std::nullopt;
  const auto version = ParseVersionName(PathLeafName(ParentPath(program_path)));
  if (!version) return std::nullopt;
  return RunningInstall{*root, *version};
}

std::string Fnv1aHex(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string UserModeLockName(std::string_view install_root) { return "updater-" + Fnv1aHex(install_root) + ".lock"; }

int RunUpdaterCommandLine(const std::vector<std::string>& arguments, UpdaterModes& modes,
                          std::string_view storage_base, std::string_view installers_bucket) {
  const UpdaterOptions options = ParseUpdaterOptions(arguments, storage_base, installers_bucket);
  switch (options.command) {
    case UpdaterCommand::user: return modes.RunUser(options);
    case UpdaterCommand::enterprise_download: return modes.RunEnterpriseDownload(options);
    case UpdaterCommand::service: return modes.RunService();
    case UpdaterCommand::register_service: return modes.RegisterService();
    case UpdaterCommand::unregister_service: return modes.UnregisterService();
    case UpdaterCommand::none: break;
  }
  return 2;
}

std::string ProductionUpdaterModes::StorageBase() const {
  return StorageBaseForRun(environment_.lookup("OVELIN_BACKEND_BASE_URL"), BuiltInstallationSettings().storage_base,
                           nullptr);
}

int ProductionUpdaterModes::RegisterService() {
  std::string failed_step;
  const std::string unit_folder = UnitFolder(environment_);
  const int code =
      updater::RegisterService(environment_.program_path, unit_folder, *environment_.service_control, &failed_step);
  if (code != 0) {
    // A user manager listens on its private socket in the runtime folder.
    const auto runtime = RuntimeDir(environment_);
    struct stat socket {};
    const bool manager_runs = runtime && ::stat((*runtime + "/systemd/private").c_str(), &socket) == 0;
    const std::string advice =
        RegisterServiceAdvice(code, failed_step, environment_.program_path, unit_folder, manager_runs);
    std::fprintf(stderr, "%s\n", advice.c_str());
  }
  return code;
}

int ProductionUpdaterModes::UnregisterService() {
  return updater::UnregisterService(UnitFolder(environment_), *environment_.service_control);
}

namespace {

std::int64_t BootClockMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// This run's entry in the record of the service's runs, beside its socket:
// written when the run begins and again when it ends cleanly. Without a
// usable socket folder nothing is recorded and no start waits.
class ServiceRunLog {
 public:
  explicit ServiceRunLog(const posix::SocketPaths& paths) {
    if (!posix::EnsurePrivateSocketFolder(paths.folder)) return;
    path_ = paths.LockFile(kServiceRunRecordName);
    const auto text = posix::ReadSmallFile(path_, 256);
    start_ = BeginServiceRun(text ? ParseServiceRunRecord(*text).value_or(ServiceRunRecord{}) : ServiceRunRecord{},
                             BootClockMilliseconds());
    posix::WriteFileAtomically(path_, FormatServiceRunRecord(start_.record), nullptr, 0600);
  }
  const ServiceRunStart& start() const { return start_; }
  void Ended() {
    if (path_.empty()) return;
    ServiceRunRecord ended = start_.record;
    ended.running = false;
    posix::WriteFileAtomically(path_, FormatServiceRunRecord(ended), nullptr, 0600);
  }

 private:
  std::string path_;
  ServiceRunStart start_;
};

}  // namespace

int ProductionUpdaterModes::RunService() {
  const auto notify_socket = environment_.lookup("NOTIFY_SOCKET");
  // Only the service manager runs the service: started by hand, with no
  // notification socket to a manager, it ends at once.
  if (!notify_socket || notify_socket->empty()) return 1;
  // A service that cannot start has no log of its own yet (the log lives in
  // the data folder): why it stopped goes to standard error, which the
  // service manager keeps in the journal, and to the status line that
  // "systemctl --user status" shows. The service's own code (1 no install
  // root, 2 no data folder, 4 no runtime folder) goes to the manager as its
  // EXIT_STATUS; the process ends with 1, the code of a service that could
  // not run, so that 2 stays the refused command line's.
  const auto not_started = [&](int code, const std::string& why) {
    std::fprintf(stderr, "service: not started: %s\n", why.c_str());
    NotifyServiceManager("STATUS=Not started: " + why + "\nEXIT_STATUS=" + std::to_string(code), notify_socket);
    return 1;
  };

  // SIGTERM and SIGINT are the stop request, also while a restart waits;
  // once the service runs they reach one watcher thread.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  posix::UniqueFd signals(::signalfd(-1, &stop_signals, SFD_CLOEXEC));

  const auto runtime = RuntimeDir(environment_);
  if (!runtime) return not_started(4, "XDG_RUNTIME_DIR names no folder for the service's socket");
  const posix::SocketPaths socket_paths = posix::UpdaterSocketPaths(*runtime);
  ServiceRunLog runs(socket_paths);
  if (const auto hold_off = runs.start().hold_off; hold_off.count() > 0) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(hold_off).count();
    const std::string why = std::to_string(seconds) + " s before starting again, after " +
                            std::to_string(runs.start().record.failures) + " failures within a day";
    std::fprintf(stderr, "service: waiting %s\n", why.c_str());
    const auto extended = std::chrono::duration_cast<std::chrono::microseconds>(hold_off + std::chrono::seconds(90));
    NotifyServiceManager("EXTEND_TIMEOUT_USEC=" + std::to_string(extended.count()) + "\nSTATUS=Waiting " + why,
                         notify_socket);
    pollfd fds[1] = {{signals.get(), POLLIN, 0}};
    const auto until = std::chrono::steady_clock::now() + hold_off;
    int ready = 0;
    while (true) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      ready = ::poll(fds, 1, static_cast<int>(left.count()));
      if (ready >= 0 || errno != EINTR) break;
    }
    if (ready > 0) {
      runs.Ended();
      return 0;
    }
  }

  const auto install = LocateRunningInstall(environment_.program_path);
  if (!install) return not_started(1, environment_.program_path + " lies in no version folder of an install");
  std::string error;
  const auto state_home = platform::env::xdg_state_home(environment_.lookup, environment_.home);
  const auto data = posix::SecureUpdaterDataFolder(state_home.string(), &error);
  if (!data) {
    return not_started(2, "the data folder in " + (state_home / "OvelinDareduziv").string() +
                              " could not be prepared (" + error + ")");
  }
  [[maybe_unused]] const int changed = ::chdir(data->c_str());
  UpdaterLog log(*data);
  const std::string storage_base =
      StorageBaseForRun(environment_.lookup("OVELIN_BACKEND_BASE_URL"), BuiltInstallationSettings().storage_base,
                        [&](const std::string& line) { log.Write(line); });
  if (const std::string warning = SigningKeyWarning(BuiltInstallationSettings()); !warning.empty()) {
    log.Write("service: " + warning);
  }

  posix::StopEvent stop;
  std::thread watcher([&] {
    pollfd fds[2] = {{signals.get(), POLLIN, 0}, {stop.fd(), POLLIN, 0}};
    while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    NotifyServiceManager("STOPPING=1", notify_socket);
    stop.Set();
  });

  ServiceSetup setup;
  setup.install_root = install->root;
  setup.running_version = install->version;
  setup.data_folder = *data;
  setup.socket = socket_paths;
  const auto lookup = environment_.lookup;
  setup.policy_disables = [lookup] { return ReadUpdaterServicePolicy(platform::env::xdg_config_dirs(lookup)); };
  setup.storage_base = storage_base;
  setup.enterprise_bucket = BuiltInstallationSettings().enterprise_bucket;
  posix::SystemClock clock;
  posix::PosixServiceStagingFactory factory(install->root, install->version, BuiltInstallationSettings(),
                                            storage_base);
  {
    UpdaterServiceCore core(setup, log, stop, clock, factory);
    NotifyServiceManager("READY=1", notify_socket);
    core.Run();
  }
  watcher.join();
  runs.Ended();
  return 0;
}

int ProductionUpdaterModes::RunUser(const UpdaterOptions& options) {
  const auto install = LocateRunningInstall(environment_.program_path);
  if (!install) return 3;
  const std::string v = FormatVersion(options.version);
  const std::string updates = JoinPath(install->root, "updates");
  ::mkdir(updates.c_str(), 0755);
  [[maybe_unused]] const int changed = ::chdir(updates.c_str());
  UpdaterLog log(updates);
  // The lock beside the socket; without a runtime folder, in "updates".
  const auto runtime = RuntimeDir(environment_);
  std::string lock_path = JoinPath(updates, UserModeLockName(install->root));
  if (runtime) {
    const auto paths = posix::UpdaterSocketPaths(*runtime);
    if (posix::EnsurePrivateSocketFolder(paths.folder)) lock_path = paths.LockFile(UserModeLockName(install->root));
  }
  const auto lock = posix::FileLock::TryAcquire(lock_path);
  if (!lock) {
    log.Write("user stage: another updater is already running");
    return 4;
  }
  if (const std::string warning = SigningKeyWarning(BuiltInstallationSettings()); !warning.empty()) {
    log.Write("user stage: " + warning);
  }
  posix::SystemClock clock;
  StatusFile status_file(updates);
  const auto active = ReadCurrentVersion(install->root);
  StatusRecord record = RecoverStatusAtStart(ReadStatusFile(status_file).value_or(StatusRecord{}), active, clock.Now());
  if (IsBusyState(record.state)) record.state = UpdaterState::idle;
  record.mode = StatusMode::user;
  record.updater_version = FormatVersion(install->version);
  if (active && CompareVersions(*active, options.version) >= 0) {
    log.Write("user stage: " + v + " is not newer than the active version");
    if (*active == options.version) {
      record.state = UpdaterState::staged;
      record.target_version = options.version;
      record.failure_code.clear();
      record.detail.clear();
      record.updated_at = clock.Now();
      status_file.Publish(record);
    }
    return 0;
  }
  const std::string setup_name = "OvelinDareduziv-Setup-" + v + ".tar.gz";
  CleanOldSetups(updates, setup_name);
  const std::string storage_base = StorageBase();
  posix::CurlTransport transport(nullptr, posix::CaFileForRun());
  posix::ThreadRetrySleeper sleeper;
  HttpDownloader downloader(DownloaderOptions{kLargestUserPackage, nullptr, posix::HttpBaseOf(storage_base), true},
                            transport, sleeper);
  posix::PosixPackageVerifier verifier(PackageKind::Setup, BuiltInstallationSettings());
  posix::WaitingSetupInstaller installer(install->root, updates, install->version, verifier);
  StagingStateMachine machine(downloader, verifier, installer, status_file, clock, record, false);
  log.Write("user stage: staging " + v + " from " + FormatVersion(install->version));
  const std::string package = JoinPath(updates, setup_name);
  const StatusRecord final_record = machine.Stage({options.version, options.url, options.sha256, package});
  log.Write("user stage: " + v + " " + StatusSummary(final_record));
  // What a cut transfer left stays: the next run for this version resumes
  // it (a run for another version clears it away first).
  ::unlink(package.c_str());
  ::unlink((package + ".sig").c_str());
  if (final_record.state == UpdaterState::staged) return 0;
  return final_record.failure_code == "download_unreachable" ? 5 : 1;
}

int ProductionUpdaterModes::RunEnterpriseDownload(const UpdaterOptions& options) {
  if (!LocateRunningInstall(environment_.program_path)) return 3;
  const std::string v = FormatVersion(options.version);
  const auto data_home = platform::env::xdg_data_home(environment_.lookup, environment_.home);
  const std::string folder = (data_home / "OvelinDareduziv" / "updates" / "enterprise").string();
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return 1;
  [[maybe_unused]] const int changed = ::chdir(folder.c_str());
  UpdaterLog log(folder);
  const auto runtime = RuntimeDir(environment_);
  if (!runtime) {
    log.Write("enterprise download: no XDG_RUNTIME_DIR: the service's socket cannot be found");
    return 1;
  }
  const auto paths = posix::UpdaterSocketPaths(*runtime);
  std::string problem;
  if (!posix::EnsurePrivateSocketFolder(paths.folder, &problem)) {
    log.Write("enterprise download: " + problem);
    return 1;
  }
  bool held = false;
  const auto lock = posix::FileLock::TryAcquire(paths.LockFile(kEnterpriseLockName), &held);
  if (!lock) {
    log.Write(held ? std::string("enterprise download: another download is already running")
                   : "enterprise download: its lock cannot be opened: " +
                         ErrorDetail("open", static_cast<std::uint32_t>(errno)));
    return held ? 4 : 1;
  }
  const auto report_failure = [&](bool failed) {
    std::string error;
    const auto reply = posix::SocketRequest(paths.socket, FormatUserDownloadFailedRequest(options.version, failed),
                                            10000, posix::IsTrustedUpdaterServer, &error);
    if (reply && ReplyIsOk(*reply)) {
      log.Write("enterprise download: reported the failure to the service");
    } else {
      log.Write("enterprise download: the service did not take the failure report " + (reply ? *reply : error));
    }
  };
  const std::string storage_base = StorageBase();
  const std::string package = JoinPath(folder, "OvelinDareduziv-Enterprise-" + v + ".tar.gz");
  posix::CurlTransport transport(nullptr, posix::CaFileForRun());
  posix::ThreadRetrySleeper sleeper;
  HttpDownloader http(DownloaderOptions{kLargestEnterprisePackage, nullptr, posix::HttpBaseOf(storage_base)},
                      transport, sleeper);
  posix::PosixFileHasher hasher;
  EnterpriseReleaseDownloader release(options.version, BuiltInstallationSettings(), storage_base, http, http, hasher);
  log.Write("enterprise download: fetching " + v);
  const StepResult downloaded = release.Download(
      EnterpriseManifestUrl(storage_base, BuiltInstallationSettings().enterprise_bucket, options.version), package);
  if (downloaded.status != 0) {
    log.Write("enterprise download: " + downloaded.failure_code + " " + downloaded.detail);
    report_failure(downloaded.status != 1);
    return downloaded.status == 1 ? 5 : 1;
  }
  if (!IsAcceptableUserDownloadPath(package)) {
    log.Write("enterprise download: download path is not acceptable to the service");
    hasher.RemoveFile(package);
    report_failure(true);
    return 1;
  }
  std::string error;
  const auto reply =
      posix::SocketRequest(paths.socket, "user_download " + package + "\n", 120000, posix::IsTrustedUpdaterServer, &error);
  hasher.RemoveFile(package);
  if (reply && ReplyIsOk(*reply)) {
    log.Write("enterprise download: handed " + v + " to the service");
    return 0;
  }
  log.Write("enterprise download: service rejected the hand-off " + (reply ? *reply : error));
  return 6;
}

}  // namespace ovelin::updater
