#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "updater/install/setup_run.h"
#include "updater/layout/desktop_entry.h"
#include "updater/service/service_control.h"

namespace ovelin::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUpdaterFileName = "ovelin_dareduziv_updater";

bool IsOwnFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// The version folders of the root, by version.
std::vector<AppVersion> InstalledVersions(const std::string& root) {
  std::vector<AppVersion> versions;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(AppFolderPath(root), error)) {
    const auto version = ParseVersionName(item.path().filename().string());
    if (version && item.is_directory(error)) versions.push_back(*version);
  }
  return versions;
}

// The unit is this root's when it starts the updater of one of its versions.
bool IsUnitOf(const std::string& unit_text, const std::string& root) {
  const auto versions = InstalledVersions(root);
  return std::any_of(versions.begin(), versions.end(), [&](const AppVersion& version) {
    const std::string updater = JoinPath(VersionFolderPath(root, version), kUpdaterFileName);
    const std::string line = "\nExecStart=" + QuoteUnitArgument(updater) + " --service\n";
    return unit_text.find(line) != std::string::npos;
  });
}

std::string RunningList(const std::vector<std::pair<pid_t, std::string>>& programs) {
  std::string text;
  for (const auto& [pid, program] : programs) {
    if (!text.empty()) text += ", ";
    text += program + " (pid " + std::to_string(pid) + ")";
  }
  return text;
}

}  // namespace

int RunUninstall(const UninstallOptions& options, ServiceControlManager& control, const UninstallDialog& dialog) {
  const std::string& root = options.root;
  const ProductFolders& folders = options.product;
  if (!IsOwnFolder(root) || (!IsOwnFolder(AppFolderPath(root)) && !Exists(CurrentPointerPath(root)))) {
    dialog.say(root + " is not an install root of " + std::string(kProductDisplayName) + ": nothing was removed.");
    return kSetupBadArguments;
  }
  if (!folders.unit_folder.starts_with('/') || !folders.data_home.starts_with('/') ||
      !folders.config_home.starts_with('/') || !folders.state_home.starts_with('/') ||
      !folders.cache_home.starts_with('/')) {
    dialog.say("No home folder: the user's folders cannot be found; nothing was removed.");
    return kSetupBadArguments;
  }
  bool held = false;
  std::string detail;
  const auto lock = LockInstallRoot(root, &held, &detail);
  if (!lock) {
    dialog.say(held ? "Another setup runs in " + root + ": run this again when it is done."
                    : "The setup lock of " + root + " cannot be taken (" + detail + "): nothing was removed.");
    return held ? kSetupLockHeld : kSetupWriteFailed;
  }
  // The update service is stopped below; anything else that runs from the
  // root is the user's to quit.
  auto running = ProgramsRunningFrom(root);
  std::erase_if(running, [](const auto& program) { return PathLeafName(program.second) == kUpdaterFileName; });
  if (!running.empty()) {
    dialog.say(std::string(kProductDisplayName) + " is running: " + RunningList(running) +
               ". Quit it, then uninstall again; nothing was removed.");
    return kSetupProgramRunning;
  }
  // Asked before anything changes: a user who stops here keeps it whole.
  const bool remove_data = options.user_data == UserData::remove ||
                           (options.user_data == UserData::ask && dialog.remove_user_data && dialog.remove_user_data());
  const std::string unit = JoinPath(folders.unit_folder, kServiceUnitName);
  const auto unit_text = posix::ReadSmallFile(unit, 1 << 16);
  if (unit_text && IsUnitOf(*unit_text, root)) {
    // Setup writes the unit without turning the service on: a unit never
    // enabled (no link of the default target to it) is only removed, and
    // the user's service manager, which may not even run, is not asked. A
    // service started by hand anyway is found running below.
    const std::string wanted = folders.unit_folder + "/default.target.wants/" + std::string(kServiceUnitName);
    if (!Exists(wanted)) {
      std::error_code error;
      fs::remove(unit, error);
      dialog.say(error ? "The update service's unit " + unit + " could not be removed (" + error.message() + ")."
                       : "The update service's unit is removed (the service was never turned on).");
    } else if (UnregisterService(folders.unit_folder, control) == 0) {
      dialog.say("The update service is stopped and its unit removed.");
    } else {
      dialog.say("The update service could not be stopped and disabled through systemctl --user; its unit " + unit +
                 " is removed.");
    }
  }
  running = ProgramsRunningFrom(root);
  if (!running.empty()) {
    dialog.say("Still running from " + root + ": " + RunningList(running) +
               ". Stop it, then uninstall again; the program files were not removed.");
    return kSetupProgramRunning;
  }

  std::vector<std::string> left;
  const auto remove = [&](const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error) left.push_back(path + " (" + error.message() + ")");
  };
  const auto remove_if_empty = [](const std::string& path) { ::rmdir(path.c_str()); };

  // The menu entry and its icon, when the entry starts this root's launcher.
  const std::string desktop_id(kDesktopFileId);
  const std::string entry = folders.data_home + "/applications/" + desktop_id + ".desktop";
  const auto entry_text = posix::ReadSmallFile(entry, 1 << 16);
  const auto exec = entry_text ? DesktopEntryExecValue(*entry_text) : std::nullopt;
  if (exec && *exec == QuoteDesktopExecArgument(JoinPath(root, kProgramFileName))) {
    remove(entry);
    remove(folders.data_home + "/icons/hicolor/scalable/apps/" + desktop_id + ".svg");
  }

  // The program files: every version (its marker first), then the rest of
  // what setup and the updater put in the root, the lock last.
  for (const auto& version : InstalledVersions(root)) RemoveVersionFolder(VersionFolderPath(root, version));
  for (const auto& name : {std::string("app"), std::string("current"), std::string("updates"),
                           std::string(kProgramFileName), "legacy-" + std::string(kProgramFileName)}) {
    remove(JoinPath(root, name));
  }
  remove(SetupLockPath(root));
  remove_if_empty(root);

  // The updater's state and downloads, and the program's own downloads.
  remove(folders.state_home + "/OvelinDareduziv");
  remove(folders.data_home + "/OvelinDareduziv");
  remove(folders.cache_home + "/Ovelin/updates");
  remove_if_empty(folders.cache_home + "/Ovelin");

  std::string data_note;
  const std::string product_folder = "/Ovelin/" + std::string(kProductDisplayName);
  if (remove_data) {
    for (const auto& home : {folders.data_home, folders.config_home, folders.state_home}) {
      remove(home + product_folder);
      remove_if_empty(home + "/Ovelin");
    }
    data_note = dialog.forget_store_key && dialog.forget_store_key()
                    ? " Your data is removed, and the store's key with it."
                    : " Your data is removed; the keyring keeps the entry \"Ovelin Dareduziv local store key\", "
                      "which no longer opens anything.";
  } else {
    // Only the folders there are.
    std::vector<std::string> kept;
    for (const auto& home : {folders.data_home, folders.config_home, folders.state_home}) {
      if (Exists(home + product_folder)) kept.push_back(home + product_folder);
    }
    if (!kept.empty()) {
      data_note = " Your data (sign-in, settings, history, recordings, logs) is kept in ";
      for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) data_note += i + 1 == kept.size() ? " and " : ", ";
        data_note += kept[i];
      }
      data_note += ".";
    }
  }
  if (!left.empty()) {
    std::string text;
    for (const auto& path : left) text += (text.empty() ? "" : ", ") + path;
    dialog.say("Not everything could be removed: " + text + ".");
    return kSetupWriteFailed;
  }
  dialog.say(std::string(kProductDisplayName) + " is uninstalled from " + root + "." + data_note);
  return kSetupInstalled;
}

}  // namespace ovelin::updater
