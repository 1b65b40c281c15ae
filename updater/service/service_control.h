#pragma once
// The per-user systemd service: its unit text, registration and removal
// through "systemctl --user" (behind an interface, so tests script it), and
// the notifications a Type=notify service sends.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovelin::updater {

inline constexpr std::string_view kServiceName = "OvelinDareduzivUpdater";
inline constexpr std::string_view kServiceUnitName = "OvelinDareduzivUpdater.service";
inline constexpr std::string_view kServiceDisplayName = "Ovelin Dareduziv Updater";
inline constexpr std::string_view kServiceDescription =
    "Installs Ovelin Dareduziv updates in the background. Set the DisableUpdaterService policy to turn it off.";

// One argument as systemd's ExecStart splits it: quoted when it holds a blank,
// quote or backslash; "%" doubled and "$" doubled as systemd expands them.
std::string QuoteUnitArgument(std::string_view argument);

// The unit of the updater program at `program_path`.
std::string ServiceUnitText(std::string_view program_path);

// Runs "systemctl --user" with the given arguments; its exit status, or -1
// when it could not be run.
class ServiceControlManager {
 public:
  virtual ~ServiceControlManager() = default;
  virtual int Systemctl(const std::vector<std::string>& arguments) = 0;
};

class SystemctlServiceControl final : public ServiceControlManager {
 public:
  int Systemctl(const std::vector<std::string>& arguments) override;
};

// Writes the unit into `unit_folder` ($XDG_CONFIG_HOME/systemd/user), then
// daemon-reload, enable and restart. 0 registered and running; 1 a write or
// systemctl step failed; 3 the program lies in no version folder of an
// install layout; 7 the restart failed while the old service kept running.
// `failed_step` names the step that failed ("writing the unit ...: open:13",
// "systemctl --user daemon-reload exited 1").
int RegisterService(const std::string& program_path, const std::string& unit_folder, ServiceControlManager& control,
                    std::string* failed_step = nullptr);

// What a user is told when RegisterService did not end with 0: what failed
// and what to do. `manager_runs` tells whether this session has a per-user
// systemd manager at all.
std::string RegisterServiceAdvice(int exit_code, const std::string& failed_step, const std::string& program_path,
                                  const std::string& unit_folder, bool manager_runs);

// Stops and disables the service and removes its unit; 0 also when it was
// never registered, 1 when a step failed.
int UnregisterService(const std::string& unit_folder, ServiceControlManager& control);

// sd_notify's protocol over $NOTIFY_SOCKET ("READY=1", "STOPPING=1"); false
// when there is no such socket or the datagram could not be sent.
bool NotifyServiceManager(std::string_view state, const std::optional<std::string>& notify_socket);

}  // namespace ovelin::updater
