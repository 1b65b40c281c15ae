// ovelin_dareduziv_setup: installs the verified package open on descriptor 3
// into an install root, or uninstalls one (updater/install/setup_run.h).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "updater/install/setup_run.h"
#include "updater/policy/installation_settings.h"
#include "updater/service/service_control.h"
#include "updater/status/updater_log.h"
#include "updater/verify/package_verification.h"

extern char** environ;

namespace {

namespace up = ovelin::updater;

// The user's answer on the terminal; no terminal, no answer: the data stays.
bool AskToRemoveUserData() {
  if (::isatty(STDIN_FILENO) == 0) {
    std::cout << "Your data is kept (--remove-user-data removes it as well)." << std::endl;
    return false;
  }
  std::cout << "Remove your own data as well: sign-in, settings, dictation history, recordings and logs? [y/N] "
            << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

// The keyring entry of the local store's key, through libsecret's own tool
// where it is installed and a session bus answers; bounded.
bool ForgetStoreKey() {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return false;
  std::vector<std::string> command = {"secret-tool", "clear", "xdg:schema", "ovelin.dareduziv.ProtectionKey",
                                      "purpose", "local-store"};
  std::vector<char*> argv;
  for (auto& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, "secret-tool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  pollfd ended{pidfd, POLLIN, 0};
  if (pidfd < 0 || ::poll(&ended, 1, 30000) != 1) ::kill(child, SIGKILL);
  if (pidfd >= 0) ::close(pidfd);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Uninstall(up::UninstallOptions options) {
  if (options.root.empty()) {
    const auto root = up::InstallRootFromVersionFolder(up::posix::ModuleFilePath());
    if (!root) {
      std::cerr << "This setup program lies in no version folder of an install: name the install with --root."
                << std::endl;
      return up::kSetupBadArguments;
    }
    options.root = *root;
  }
  options.product = up::ProductFoldersFromEnvironment();
  up::SystemctlServiceControl control;
  const up::UninstallDialog dialog{AskToRemoveUserData, [](const std::string& line) { std::cout << line << std::endl; },
                                   ForgetStoreKey};
  return up::RunUninstall(options, control, dialog);
}

}  // namespace

int main(int argc, char** argv) {
  // A write past RLIMIT_FSIZE then fails (EFBIG) and is reported as one.
  ::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto parsed = up::ParseSetupArguments(arguments);
  if (parsed.uninstall) return Uninstall(*parsed.uninstall);
  if (!parsed.options) {
    std::cerr << "ovelin_dareduziv_setup: " << parsed.error << std::endl;
    return up::kSetupBadArguments;
  }
  auto options = *parsed.options;
  options.product = up::ProductFoldersFromEnvironment();
  auto log = up::UpdaterLog::AtPath(parsed.options->log_path);
  if (::fcntl(up::kSetupPackageDescriptor, F_GETFD) < 0) {
    log.Write("setup: no package on descriptor 3");
    return up::kSetupNotVerified;
  }
  // One private copy, unchangeable: what is verified is what is unpacked.
  std::string detail;
  const auto package = up::posix::PrivatePackageCopy(up::kSetupPackageDescriptor, &detail);
  if (!package) {
    log.Write("setup: the package cannot be read: " + detail);
    return up::kSetupNotVerified;
  }
  up::SystemctlServiceControl control;
  return up::RunSetup(options, package->map.bytes(), up::BuiltInstallationSettings(), log, control);
}
