/*
 * Starts the setup program as a child process and follows it through a pidfd. Both Install methods
 * take the verified package from the verifier, check its version against the request and call
 * StartSetup. WaitingSetupInstaller then blocks in WaitForSetup and looks at InstallLanded before
 * the exit code. DetachedSetupInstaller returns at once and keeps the process until TakeHandOff
 * wraps it in a ProcessInstallHandOff, whose owner waits on the descriptor.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "updater/files/updater_files.h"
#include "updater/install/installer_launchers.h"
#include "updater/install/setup_run.h"
#include "updater/verify/package_verification.h"
#include "updater/service/updater_service_core.h"

extern char** environ;

namespace ovelin::updater::posix {
namespace {

// Owns the pidfd, so the number from WaitDescriptor is good only while this object lives; it turns
// readable when the setup ends.
class ProcessInstallHandOff final : public InstallHandOff {
 public:
  explicit ProcessInstallHandOff(StartedSetup setup) : setup_(std::move(setup)) {}
  int WaitDescriptor() override { return setup_.pidfd.get(); }
  int ExitCode() override {
    // A time-out of 0 makes poll answer at once, so this call does not wait for a running setup.
    const SetupWait wait = WaitForSetup(setup_, 0);
    return wait.kind == SetupWait::Kind::exited ? wait.code : 0;
  }

 private:
  StartedSetup setup_;
};

}  // namespace

std::string SetupProgramPath(const std::string& install_root, const AppVersion& running) {
  return JoinPath(VersionFolderPath(install_root, running), "ovelin_dareduziv_setup");
}

std::string InstallLogPath(const std::string& work_folder, const AppVersion& version) {
  return JoinPath(work_folder, "install-" + FormatVersion(version) + ".log");
}

bool InstallLanded(const std::string& install_root, const AppVersion& version) {
  return IsRegularFile(CompleteMarkerPath(install_root, version)) && ReadCurrentVersion(install_root) == version;
}

std::optional<StartedSetup> StartSetup(const std::string& setup_program, const VerifiedPackage& package,
                                       const std::string& install_root, const AppVersion& keep,
                                       const std::string& log_path, bool own_session, std::string* detail) {
  std::vector<std::string> arguments = {setup_program, "--root",      install_root,
                                        "--version",   FormatVersion(package.version),
                                        "--signature", LowerHex(package.signature),
                                        "--keep",      FormatVersion(keep),
                                        "--log",       log_path};
  // argv points into the strings of arguments, so that vector must stay unchanged until
  // posix_spawn returns.
  std::vector<char*> argv;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Above the standard descriptors and 3 itself, so the dup2 below always
  // makes a fresh descriptor 3 that survives the exec.
  UniqueFd spare(::fcntl(package.fd.get(), F_DUPFD_CLOEXEC, 10));
  if (!spare.valid()) {
    *detail = ErrorDetail("fcntl", static_cast<std::uint32_t>(errno));
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Runs in the child, not here. The copy at 3 comes without close-on-exec and outlives the exec,
  // while spare does not. Duplicates share one file position with package.fd, so the setup starts
  // reading wherever that stands.
  posix_spawn_file_actions_adddup2(&actions, spare.get(), kSetupPackageDescriptor);
  if (own_session) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so the detail is built from it and not from
  // errno.
  const int error = ::posix_spawn(&pid, setup_program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    *detail = ErrorDetail("posix_spawn", static_cast<std::uint32_t>(error));
    return std::nullopt;
  }
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd.valid()) {
    *detail = ErrorDetail("pidfd_open", static_cast<std::uint32_t>(errno));
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  return StartedSetup{pid, std::move(pidfd)};
}

SetupWait WaitForSetup(const StartedSetup& setup, int timeout_ms) {
  pollfd fds{setup.pidfd.get(), POLLIN, 0};
  int count = 0;
  do {
    count = ::poll(&fds, 1, timeout_ms);
  } while (count < 0 && errno == EINTR);
  if (count <= 0) return {};
  siginfo_t info{};
  int waited = 0;
  do {
    // This also reaps the child, so its status can be had only once; a second wait would end as
    // unreadable.
    waited = ::waitid(P_PIDFD, static_cast<id_t>(setup.pidfd.get()), &info, WEXITED);
  } while (waited != 0 && errno == EINTR);
  if (waited != 0) return {SetupWait::Kind::unreadable, 0, errno};
  // An exit with 3 gives 3; a setup ended by signal 9 gives 128 + 9 = 137, as a shell reports it.
  return {SetupWait::Kind::exited, info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status, 0};
}

StepResult WaitingSetupInstaller::Install(const StagingRequest& request) {
  auto package = verifier_.TakeVerified();
  // The version must match too, so a package verified for another target is never installed under
  // this request.
  if (!package || package->version != request.target) return {2, "installer_start_failed", "not_verified"};
  std::string detail;
  const auto started = StartSetup(SetupProgramPath(install_root_, running_), *package, install_root_, running_,
                                  InstallLogPath(work_folder_, request.target), false, &detail);
  if (!started) return {2, "installer_start_failed", detail};
  const SetupWait wait = WaitForSetup(*started, wait_ms_);
  // Returned before the landing check, as the setup may still be changing the folders; the
  // time-out itself does not end the process.
  if (wait.kind == SetupWait::Kind::timed_out) return {2, "installer_timeout", {}};
  // The user stage asks only for a version newer than the current one, so
  // a landed version is this setup's work even when it was stopped after
  // "current" (while it removed old versions).
  if (InstallLanded(install_root_, request.target)) return {0, {}, {}};
  // Comes after the landing check, so an unreadable status does not turn a finished install into a
  // failure.
  if (wait.kind == SetupWait::Kind::unreadable) {
    return {2, "installer_failed", ErrorDetail("waitid", static_cast<std::uint32_t>(wait.error))};
  }
  if (wait.code != 0) return {2, "installer_exit_" + DecimalText(static_cast<std::uint32_t>(wait.code)), {}};
  // Exit code 0 alone does not count as success: the version folder must be complete and current
  // as well.
  return {2, "install_did_not_land", {}};
}

StepResult DetachedSetupInstaller::Install(const StagingRequest& request) {
  auto package = verifier_.TakeVerified();
  if (!package || package->version != request.target) return {2, "installer_start_failed", "not_verified"};
  std::string detail;
  auto started = StartSetup(SetupProgramPath(install_root_, running_), *package, install_root_, running_,
                            InstallLogPath(work_folder_, request.target), true, &detail);
  if (!started) return {2, "installer_start_failed", detail};
  const pid_t pid = started->pid;
  // Keeps the pidfd open beyond this call for TakeHandOff. Status 1 is returned while the setup
  // runs, so it says nothing about the outcome.
  started_ = std::move(started);
  return {1, {}, "setup_pid_" + std::to_string(pid)};
}

std::unique_ptr<InstallHandOff> DetachedSetupInstaller::TakeHandOff() {
  if (!started_) return nullptr;
  auto hand_off = std::make_unique<ProcessInstallHandOff>(std::move(*started_));
  // Moving the value out leaves the optional engaged, so without the reset a second call would
  // hand out an object whose descriptor is -1.
  started_.reset();
  return hand_off;
}

}  // namespace ovelin::updater::posix
