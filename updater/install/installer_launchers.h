#pragma once
// The installers: the running version's setup program run on the verified
// package, which it gets on descriptor 3 (the descriptor verification
// checked; the package is never reopened by name). The user stage waits for
// it; the service starts it in a session of its own and hands its pidfd to
// the install hand-off.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "updater/service/updater_service_core.h"
#include "updater/status/status_record.h"
#include "updater/verify/package_verification.h"

namespace ovelin::updater::posix {

struct StartedSetup {
  pid_t pid = 0;
  UniqueFd pidfd;
};

// Starts `setup_program` with the package on descriptor 3 and
// --root --version --signature --keep --log. None (with "posix_spawn:N" or
// "pidfd_open:N") when it cannot start.
std::optional<StartedSetup> StartSetup(const std::string& setup_program, const VerifiedPackage& package,
                                       const std::string& install_root, const AppVersion& keep,
                                       const std::string& log_path, bool own_session, std::string* detail);

// How a wait for the setup ended: the process still running at the
// time-out, ended with an exit status that cannot be read (`error` is the
// errno), or ended with `code` (reaped).
struct SetupWait {
  enum class Kind { timed_out, unreadable, exited } kind = Kind::timed_out;
  int code = 0;
  int error = 0;
};

// A negative time-out waits for ever.
SetupWait WaitForSetup(const StartedSetup& setup, int timeout_ms);

// work_folder + "/install-" + V + ".log".
std::string InstallLogPath(const std::string& work_folder, const AppVersion& version);

// The version folder is complete and "current" names it.
bool InstallLanded(const std::string& install_root, const AppVersion& version);

inline constexpr int kSetupWaitMs = 1800000;

// The user stage's installer: runs the setup and waits (30 min at most),
// then checks that the version landed.
class WaitingSetupInstaller final : public PackageInstaller {
 public:
  WaitingSetupInstaller(std::string install_root, std::string work_folder, AppVersion running,
                        PosixPackageVerifier& verifier, int wait_ms = kSetupWaitMs)
      : install_root_(std::move(install_root)),
        work_folder_(std::move(work_folder)),
        running_(running),
        verifier_(verifier),
        wait_ms_(wait_ms) {}
  StepResult Install(const StagingRequest& request) override;

 private:
  std::string install_root_;
  std::string work_folder_;
  AppVersion running_;
  PosixPackageVerifier& verifier_;
  int wait_ms_;
};

// The service's installer: starts the setup detached (setsid) and keeps it
// for the hand-off; status 1, "setup_pid_N".
class DetachedSetupInstaller final : public PackageInstaller {
 public:
  DetachedSetupInstaller(std::string install_root, std::string work_folder, AppVersion running,
                         PosixPackageVerifier& verifier)
      : install_root_(std::move(install_root)),
        work_folder_(std::move(work_folder)),
        running_(running),
        verifier_(verifier) {}
  StepResult Install(const StagingRequest& request) override;
  std::unique_ptr<InstallHandOff> TakeHandOff();

 private:
  std::string install_root_;
  std::string work_folder_;
  AppVersion running_;
  PosixPackageVerifier& verifier_;
  std::optional<StartedSetup> started_;
};

// The running version's setup program: R/app/RUNNING/ovelin_dareduziv_setup.
std::string SetupProgramPath(const std::string& install_root, const AppVersion& running);

}  // namespace ovelin::updater::posix
