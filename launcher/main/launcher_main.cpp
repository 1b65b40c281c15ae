// The installed entry program: lies in the install root under the desktop
// program's name and starts the desktop program of the version to run.
#include <string>
#include <vector>

#include "launcher/run/launcher_run.h"
#include "launcher/shell/posix_launcher_shell.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  ovelin::launcher::PosixLauncherShell shell;
  return ovelin::launcher::RunLauncher(shell, arguments);
}
