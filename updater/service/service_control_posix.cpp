/*
 * Writes, starts and removes the per-user unit and sends the service's state to its manager.
 * RegisterService writes the unit file and then drives systemctl through the control interface,
 * stopping at the first step that fails and leaving its text for RegisterServiceAdvice.
 * UnregisterService goes the other way but carries on past a failed step. Results travel as exit
 * codes, with -1 from Systemctl meaning that there is no exit status.
 */
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "updater/files/updater_files.h"
#include "updater/layout/install_layout.h"
#include "updater/service/service_control.h"

extern char** environ;

namespace ovelin::updater {

// The characters that get a backslash also set `quote`, so an escape never stands outside quotes.
// For example, /opt/My App/50% becomes "/opt/My App/50%%", and an empty argument becomes a pair of
// quotes instead of vanishing.
std::string QuoteUnitArgument(std::string_view argument) {
  std::string escaped;
  bool quote = argument.empty();
  for (const char c : argument) {
    if (c == ' ' || c == '\t' || c == '"' || c == '\\' || c == '\'') quote = true;
    if (c == '"' || c == '\\') escaped += '\\';
    if (c == '%') escaped += '%';
    if (c == '$') escaped += '$';
    escaped += c;
  }
  return quote ? "\"" + escaped + "\"" : escaped;
}

std::string ServiceUnitText(std::string_view program_path) {
  std::string text = "[Unit]\nDescription=";
  text += kServiceDisplayName;
  text += "\n# ";
  text += kServiceDescription;
  text += "\n\n[Service]\nType=notify\nExecStart=";
  text += QuoteUnitArgument(program_path);
  // "--service" is added after the quoting so that it stays an argument of its own. RestartSec has
  // to agree with kServiceRestartDelay, which BeginServiceRun subtracts from the longer wait.
  text += " --service\nRestart=on-failure\nRestartSec=60\nKillMode=process\nTimeoutStopSec=90\n\n"
          "[Install]\nWantedBy=default.target\n";
  return text;
}

int SystemctlServiceControl::Systemctl(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"systemctl", "--user"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // `argv` points into the strings of `command`, which must not change or grow from here until the
  // spawn.
  std::vector<char*> argv;
  for (auto& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawnp returns the error number itself, so any value but 0 means no child was started.
  if (::posix_spawnp(&child, "systemctl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait; trying again on EINTR keeps the child from being left
  // unreaped.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal has no exit status and gives -1 too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RegisterService(const std::string& program_path, const std::string& unit_folder, ServiceControlManager& control,
                    std::string* failed_step) {
  std::string ignored;
  // Gives the steps below one place to write to, whether or not the caller asked for the text.
  std::string& step = failed_step != nullptr ? *failed_step : ignored;
  // Checked before anything is written, so result 3 leaves the unit folder untouched.
  if (!InstallRootFromVersionFolder(program_path) ||
      !ParseVersionName(PathLeafName(ParentPath(program_path)))) {
    step = program_path + " lies in no version folder of an install";
    return 3;
  }
  std::error_code made;
  std::filesystem::create_directories(unit_folder, made);
  const std::string path = JoinPath(unit_folder, kServiceUnitName);
  std::string detail;
  if (!posix::WriteFileAtomically(path, ServiceUnitText(program_path), &detail, 0644)) {
    step = "writing the unit " + path + " failed: " + detail;
    return 1;
  }
  const std::string unit(kServiceUnitName);
  // Runs one step and, when it fails, describes it in `step`; a step that succeeds leaves the text
  // alone.
  const auto systemctl = [&](const std::vector<std::string>& arguments) {
    const int status = control.Systemctl(arguments);
    if (status != 0) {
      step = "systemctl --user";
      for (const auto& argument : arguments) step += " " + argument;
      step += status < 0 ? " could not be run" : " exited " + std::to_string(status);
    }
    return status == 0;
  };
  // The reload comes first so that the manager knows the unit just written; if it fails, enable is
  // not tried.
  if (!systemctl({"daemon-reload"}) || !systemctl({"enable", unit})) return 1;
  if (systemctl({"restart", unit})) return 0;
  // Calls `control` directly, not the lambda, so that `step` still names the failed restart
  // whatever this query answers.
  return control.Systemctl({"is-active", "--quiet", unit}) == 0 ? 7 : 1;
}

std::string RegisterServiceAdvice(int exit_code, const std::string& failed_step, const std::string& program_path,
                                  const std::string& unit_folder, bool manager_runs) {
  if (exit_code == 0) return {};
  if (exit_code == 3) return "The update service is not turned on: " + failed_step + ". Run the updater of an install.";
  const std::string unit = JoinPath(unit_folder, kServiceUnitName);
  if (exit_code == 7) {
    return "The update service's new unit is enabled, but " + failed_step +
           " and the service that ran before keeps running: `systemctl --user status " + std::string(kServiceUnitName) +
           "` says why.";
  }
  std::string text = "The update service is not turned on: " + failed_step + ".";
  // Depends on RegisterService's wording: its text for a failed write begins with "writing", and
  // then there is no unit to point to and systemd is not the cause. Keep the two in step.
  if (!failed_step.starts_with("writing")) {
    text += manager_runs ? " See `systemctl --user status` and the user manager's journal for why."
                         : " No per-user systemd manager runs in this session ($XDG_RUNTIME_DIR/systemd/private is "
                           "missing): log in to a desktop session, or keep a manager for this user with `loginctl "
                           "enable-linger`.";
    text += " The unit is written in " + unit + ".";
  }
  text += " Then run `" + program_path +
          " --register-service` again. Until then updates are taken in the program's own session.";
  return text;
}

int UnregisterService(const std::string& unit_folder, ServiceControlManager& control) {
  const std::string path = JoinPath(unit_folder, kServiceUnitName);
  std::error_code error;
  // symlink_status looks at the entry itself, so a link whose target is gone still counts and is
  // removed.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) return 0;
  const std::string unit(kServiceUnitName);
  // Disabling comes before the removal, while the unit file is still there for systemctl, and the
  // reload comes after it so that the manager forgets the unit. Each result is stored first, so a
  // failed step does not keep the later ones from running.
  const bool disabled = control.Systemctl({"disable", "--now", unit}) == 0;
  const bool removed = std::filesystem::remove(path, error) && !error;
  const bool reloaded = control.Systemctl({"daemon-reload"}) == 0;
  return disabled && removed && reloaded ? 0 : 1;
}

bool NotifyServiceManager(std::string_view state, const std::optional<std::string>& notify_socket) {
  if (!notify_socket || notify_socket->empty()) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Refuses a name that fills the field, so at least one zero byte from the initialisation stays
  // behind it.
  if (notify_socket->size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, notify_socket->data(), notify_socket->size());
  // "@name" is a name in the abstract namespace.
  if (address.sun_path[0] == '@') address.sun_path[0] = '\0';
  // Counts only the bytes of the name. In the abstract namespace each byte counted is part of the
  // name, so passing the whole structure's size would address another socket. With the path at
  // offset 2, "@abc" gives 2 + 4 = 6.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + notify_socket->size());
  posix::UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  // MSG_NOSIGNAL turns a broken connection into an error result instead of a SIGPIPE, and a count
  // short of the whole state is reported as false.
  return fd.valid() && ::sendto(fd.get(), state.data(), state.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), length) ==
                           static_cast<ssize_t>(state.size());
}

}  // namespace ovelin::updater
