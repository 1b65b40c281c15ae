#pragma once
// The updater program's five modes and their exit codes:
//   --service                         run the service (0; 1 when it cannot
//                                     run: no install root, data folder or
//                                     runtime folder, each told to the
//                                     service manager by a code of its own)
//   --register-service                0, 1, 3 (not in a version folder), 7
//   --unregister-service              0, 1
//   --user --version --url --sha256   the user stage: 0 staged or not newer,
//                                     1 failed, 3 no install root, 4 another
//                                     run holds the lock, 5 unreachable
//   --user --enterprise-download --version
//                                     0 handed to the service, 1 failed,
//                                     3, 4, 5 unreachable, 6 not accepted
// A command line the parser refuses: 2.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/modes/updater_options.h"

namespace ovelin::updater {

class ServiceControlManager;

struct UpdaterEnvironment {
  // The running program's full path.
  std::string program_path;
  std::function<std::optional<std::string>(std::string_view)> lookup;
  std::string home;
  ServiceControlManager* service_control = nullptr;
};

struct RunningInstall {
  std::string root;
  AppVersion version;
};

// The install root and version of the program itself.
std::optional<RunningInstall> LocateRunningInstall(std::string_view program_path);

// FNV-1a (64-bit) of the bytes, as 16 lower-case hexadecimal digits.
std::string Fnv1aHex(std::string_view bytes);
// "updater-<fnv of the root>.lock".
std::string UserModeLockName(std::string_view install_root);
inline constexpr std::string_view kEnterpriseLockName = "updater-enterprise-download.lock";

class UpdaterModes {
 public:
  virtual ~UpdaterModes() = default;
  virtual int RunUser(const UpdaterOptions& options) = 0;
  virtual int RunEnterpriseDownload(const UpdaterOptions& options) = 0;
  virtual int RunService() = 0;
  virtual int RegisterService() = 0;
  virtual int UnregisterService() = 0;
};

int RunUpdaterCommandLine(const std::vector<std::string>& arguments, UpdaterModes& modes,
                          std::string_view storage_base, std::string_view installers_bucket);

class ProductionUpdaterModes final : public UpdaterModes {
 public:
  explicit ProductionUpdaterModes(UpdaterEnvironment environment) : environment_(std::move(environment)) {}
  int RunUser(const UpdaterOptions& options) override;
  int RunEnterpriseDownload(const UpdaterOptions& options) override;
  int RunService() override;
  int RegisterService() override;
  int UnregisterService() override;

  // The storage base of this run (OVELIN_BACKEND_BASE_URL's loopback form,
  // else the built one).
  std::string StorageBase() const;

 private:
  UpdaterEnvironment environment_;
};

}  // namespace ovelin::updater
