// ovelin_dareduziv_setup: installs the verified package open on descriptor 3
// into an install root (updater/install/setup_run.h).
#include <fcntl.h>
#include <signal.h>

#include <string>
#include <vector>

#include "updater/install/setup_run.h"
#include "updater/policy/installation_settings.h"
#include "updater/status/updater_log.h"
#include "updater/verify/package_verification.h"

int main(int argc, char** argv) {
  // A write past RLIMIT_FSIZE then fails (EFBIG) and is reported as one.
  ::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto parsed = ovelin::updater::ParseSetupArguments(arguments);
  if (!parsed.options) return ovelin::updater::kSetupBadArguments;
  auto options = *parsed.options;
  options.product = ovelin::updater::ProductFoldersFromEnvironment();
  auto log = ovelin::updater::UpdaterLog::AtPath(parsed.options->log_path);
  if (::fcntl(ovelin::updater::kSetupPackageDescriptor, F_GETFD) < 0) {
    log.Write("setup: no package on descriptor 3");
    return ovelin::updater::kSetupNotVerified;
  }
  std::string detail;
  const auto package = ovelin::updater::posix::MappedFile::Map(ovelin::updater::kSetupPackageDescriptor, &detail);
  if (!package) {
    log.Write("setup: the package cannot be read: " + detail);
    return ovelin::updater::kSetupNotVerified;
  }
  return ovelin::updater::RunSetup(options, package->bytes(), ovelin::updater::BuiltInstallationSettings(),
                                   log);
}
