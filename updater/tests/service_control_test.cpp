/*
 * Tests how the updater sets itself up as a systemd user service: the text of the unit, the
 * systemctl steps to register and remove it, the advice shown when a step fails, and the readiness
 * message. A scripted systemctl records the calls and returns chosen exit codes, and units go into
 * temporary folders, so the real user manager is not touched. Registration writes the unit first,
 * then reloads, enables and restarts, in that order.
 */
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "updater/files/updater_files.h"
#include "updater/service/service_control.h"
#include "updater/tests/support/scripted_systemctl.h"
#include "updater/tests/support/temp_folder.h"

namespace ovelin::updater {
namespace {

namespace fs = std::filesystem;

using testing::ScriptedSystemctl;

TEST(ServiceUnit, Text) {
  // With Type=notify systemd regards the service as started once it sends READY=1, the message
  // tested at the end. Restart=on-failure leaves a clean exit alone, and KillMode=process makes a
  // stop signal the main process but not the others it started.
  EXPECT_EQ(ServiceUnitText("/opt/o/app/1.2.3/ovelin_dareduziv_updater"),
            "[Unit]\nDescription=Ovelin Dareduziv Updater\n"
            "# Installs Ovelin Dareduziv updates in the background. Set the DisableUpdaterService policy to turn it "
            "off.\n\n[Service]\nType=notify\nExecStart=/opt/o/app/1.2.3/ovelin_dareduziv_updater --service\n"
            "Restart=on-failure\nRestartSec=60\nKillMode=process\nTimeoutStopSec=90\n\n"
            "[Install]\nWantedBy=default.target\n");
  // In a unit, % begins a specifier and $ a variable, so both are doubled to stand for themselves.
  // The space calls for the quotes, and the quote inside them for a backslash. A plain path stays
  // as it is.
  EXPECT_EQ(QuoteUnitArgument("/my apps/100%/$HOME/a\"b"), "\"/my apps/100%%/$$HOME/a\\\"b\"");
  EXPECT_EQ(QuoteUnitArgument("/plain"), "/plain");
}

TEST(ServiceUnit, RegisterTable) {
  const std::string program = "/opt/o/app/1.2.3/ovelin_dareduziv_updater";
  struct Case {
    std::string name;
    // Exit codes by systemctl verb. A verb that is not listed succeeds, as the empty first row
    // shows, and -1 stands for a systemctl that could not be run.
    std::map<std::string, int> status;
    int exit;
    std::string failed_step;
  };
  // A failed restart is followed by the question whether the service is active. If an earlier
  // instance still runs the result is 7, otherwise 1, and the step reported is the restart in both
  // cases.
  const Case cases[] = {
      {"registered and started", {}, 0, ""},
      {"daemon-reload fails", {{"daemon-reload", 1}}, 1, "systemctl --user daemon-reload exited 1"},
      {"systemctl cannot run", {{"daemon-reload", -1}}, 1, "systemctl --user daemon-reload could not be run"},
      {"enable fails", {{"enable", 1}}, 1, "systemctl --user enable OvelinDareduzivUpdater.service exited 1"},
      {"restart fails, nothing runs", {{"restart", 1}, {"is-active", 3}}, 1,
       "systemctl --user restart OvelinDareduzivUpdater.service exited 1"},
      {"restart fails, the old one runs", {{"restart", 1}, {"is-active", 0}}, 7,
       "systemctl --user restart OvelinDareduzivUpdater.service exited 1"},
  };
  for (const auto& c : cases) {
    testing::TempFolder dir;
    ScriptedSystemctl control;
    control.status = c.status;
    std::string failed_step;
    // The folder does not exist yet in the new temporary one, so registering has to create it.
    EXPECT_EQ(RegisterService(program, dir / "systemd/user", control, &failed_step), c.exit) << c.name;
    EXPECT_EQ(failed_step, c.failed_step) << c.name;
    // The unit is there in every row, the failing ones included, which is why the advice can tell
    // the user where it was written.
    EXPECT_EQ(testing::ReadWhole(dir / "systemd/user/OvelinDareduzivUpdater.service"), ServiceUnitText(program));
  }
  testing::TempFolder dir;
  ScriptedSystemctl control;
  RegisterService(program, dir.path(), control);
  EXPECT_EQ(control.calls, (std::vector<std::string>{"daemon-reload", "enable OvelinDareduzivUpdater.service",
                                                     "restart OvelinDareduzivUpdater.service"}));
  ScriptedSystemctl untouched;
  // This path lacks the app/1.2.3 part that the good one has. It is refused with 3 before anything
  // happens: no systemctl call and no folder.
  EXPECT_EQ(RegisterService("/opt/o/ovelin_dareduziv_updater", dir / "other", untouched), 3);
  EXPECT_TRUE(untouched.calls.empty());
  EXPECT_FALSE(fs::exists(dir / "other"));
}

// What the user reads when the service could not be turned on: the step
// that failed, why where it is known, and what to do.
TEST(ServiceUnit, RegisterAdvice) {
  const std::string program = "/opt/o/app/1.2.3/ovelin_dareduziv_updater";
  const std::string units = "/home/u/.config/systemd/user";
  const std::string step = "systemctl --user daemon-reload exited 1";
  // The last argument says whether a per-user systemd manager runs. Without one the advice
  // explains that and names lingering; with one it points to systemctl's status.
  const std::string no_manager = RegisterServiceAdvice(1, step, program, units, false);
  for (const std::string& part : std::vector<std::string>{"The update service is not turned on: " + step + ".",
                                 "No per-user systemd manager runs in this session", "loginctl enable-linger",
                                 "The unit is written in " + units + "/OvelinDareduzivUpdater.service.",
                                 "Then run `" + program + " --register-service` again."}) {
    EXPECT_NE(no_manager.find(part), std::string::npos) << part << "\n" << no_manager;
  }
  const std::string with_manager = RegisterServiceAdvice(1, step, program, units, true);
  EXPECT_EQ(with_manager.find("No per-user systemd manager"), std::string::npos) << with_manager;
  EXPECT_NE(with_manager.find("systemctl --user status"), std::string::npos) << with_manager;
  // A unit that could not be written is not said to be written.
  const std::string unwritten = RegisterServiceAdvice(1, "writing the unit /u failed: open:13", program, units, false);
  // The failed step here is the writing of the unit itself, so the sentence saying where the unit
  // lies must be absent.
  EXPECT_EQ(unwritten.find("The unit is written"), std::string::npos) << unwritten;
  EXPECT_NE(RegisterServiceAdvice(7, "systemctl --user restart OvelinDareduzivUpdater.service exited 1", program,
                                  units, true)
                .find("the service that ran before keeps running"),
            std::string::npos);
  EXPECT_EQ(RegisterServiceAdvice(0, "", program, units, true), "");
}

// Without a unit file there is nothing to remove: the result is 0 and systemctl is not called, so
// unregistering twice does no harm. With one, the service is stopped and disabled, the file goes
// and the manager reloads. A failing disable gives 1.
TEST(ServiceUnit, Unregister) {
  testing::TempFolder dir;
  ScriptedSystemctl control;
  EXPECT_EQ(UnregisterService(dir.path(), control), 0);
  EXPECT_TRUE(control.calls.empty());
  testing::WriteWhole(dir / "OvelinDareduzivUpdater.service", "unit");
  EXPECT_EQ(UnregisterService(dir.path(), control), 0);
  EXPECT_FALSE(fs::exists(dir / "OvelinDareduzivUpdater.service"));
  EXPECT_EQ(control.calls, (std::vector<std::string>{"disable --now OvelinDareduzivUpdater.service", "daemon-reload"}));
  testing::WriteWhole(dir / "OvelinDareduzivUpdater.service", "unit");
  control.status["disable"] = 1;
  EXPECT_EQ(UnregisterService(dir.path(), control), 1);
}

TEST(ServiceUnit, NotificationsReachTheManagersSocket) {
  testing::TempFolder dir;
  const std::string path = dir / "notify";
  posix::UniqueFd listener(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The length plus one also copies the terminating null.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // A datagram waits in the bound socket's queue, so one thread can send here and receive below.
  EXPECT_TRUE(NotifyServiceManager("READY=1", path));
  char buffer[64];
  const ssize_t got = ::recv(listener.get(), buffer, sizeof buffer, 0);
  // The message arrives without a terminating null, so its length comes from recv.
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "READY=1");
  // No socket named and a socket path that does not exist both return false, so running outside
  // systemd is not an error that throws.
  EXPECT_FALSE(NotifyServiceManager("READY=1", std::nullopt));
  EXPECT_FALSE(NotifyServiceManager("READY=1", dir / "none"));
}

}  // namespace
}  // namespace ovelin::updater
