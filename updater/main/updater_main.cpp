// ovelin_dareduziv_updater: the update service and its user-session modes
// (updater/modes/updater_modes.h).
#include <signal.h>

#include <string>
#include <vector>

#include "platform/env/environment.h"
#include "updater/files/updater_files.h"
#include "updater/modes/updater_modes.h"
#include "updater/policy/installation_settings.h"
#include "updater/service/service_control.h"

int main(int argc, char** argv) {
  // A write past RLIMIT_FSIZE then fails (EFBIG) and is reported as one.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  ovelin::updater::SystemctlServiceControl systemctl;
  ovelin::updater::UpdaterEnvironment environment;
  environment.program_path = ovelin::updater::posix::ModuleFilePath();
  environment.lookup = [](std::string_view name) { return platform::env::get(name); };
  environment.home = platform::env::home_dir().string();
  environment.service_control = &systemctl;
  ovelin::updater::ProductionUpdaterModes modes(environment);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return ovelin::updater::RunUpdaterCommandLine(arguments, modes, modes.StorageBase(),
                                                ovelin::updater::BuiltInstallationSettings().installers_bucket);
}
