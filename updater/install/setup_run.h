#pragma once
// The setup program's work: install one verified package as a version
// folder of an install root and point "current" at it, or take an install
// away again.
//
//   ovelin_dareduziv_setup --root R --version V --signature HEX --log L
//                          [--keep RUNNING]... [--allow-downgrade]
//   (the package open on descriptor 3, never opened by name)
//   ovelin_dareduziv_setup --uninstall [--root R] [--keep-user-data | --remove-user-data]
//
// The install root is the user's alone: setup makes it, or takes an existing
// one of this user with group and other write taken away; a root of another
// user is refused. Under an exclusive flock on R/setup.lock (mode 0600) the
// leftovers of setups that were killed (R/app/.incoming-*, .outgoing-*) are
// removed, the package (one sealed private copy: every check and the unpack
// read the same bytes) is verified again, a version older than the current
// one is refused unless --allow-downgrade says it is meant, and the entries
// are checked (regular files and folders only, relative, no "..", no set-id
// bits, at most 100,000), as is the version its program reports (its
// version library and engine/version.txt must name V: exit 3 otherwise,
// updater/layout/program_version.h). They are unpacked into R/app/.incoming-V-PID with
// group and other write taken from their modes, every file and folder
// fsynced, beside the digest list ".digests" (sha256sum's lines, one per
// file), then put in the place of R/app/V; then R/app/V/.complete is
// written, then the product's files outside the folder
// (updater/install/setup_product.h; the user's service manager reloads a
// unit that changed), then "current" ("V\n"). A complete R/app/V is only
// pointed at when it still holds exactly this package: its package.json,
// its digest list and every file; otherwise it is filled again. Version
// folders other than V, the previous current one, every --keep and those
// a running program was started from are removed last, each losing its
// ".complete" first. Until "current" is written nothing points at V: a
// failed step leaves the version that ran before.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "updater/files/updater_files.h"
#include "updater/install/setup_product.h"
#include "updater/layout/install_layout.h"

namespace ovelin::updater {

struct InstallationSettings;
class ServiceControlManager;
class UpdaterLog;

enum SetupExit : int {
  kSetupInstalled = 0,
  kSetupBadArguments = 1,
  kSetupNotVerified = 2,
  kSetupBadArchive = 3,
  kSetupWriteFailed = 4,
  kSetupLockHeld = 5,
  kSetupDowngradeRefused = 6,
  kSetupProgramRunning = 7,
};

inline constexpr int kSetupPackageDescriptor = 3;
inline constexpr std::size_t kSetupMaxEntries = 100000;
inline constexpr std::string_view kDigestListName = ".digests";

struct SetupOptions {
  std::string root;
  AppVersion version;
  // The package's 64 signature bytes.
  std::string signature;
  std::vector<AppVersion> keep;
  // The caller means to install a version older than the current one.
  bool allow_downgrade = false;
  std::string log_path;
  // Where the unit, the icon and the desktop entry go.
  ProductFolders product;
};

enum class UserData { ask, keep, remove };

struct UninstallOptions {
  // Empty: the root of the version folder setup runs from.
  std::string root;
  UserData user_data = UserData::ask;
  ProductFolders product;
};

struct SetupArguments {
  std::optional<SetupOptions> options;
  std::optional<UninstallOptions> uninstall;
  std::string error;
};

// An install takes every valued option once (--keep any number of times);
// the root must be an absolute path without a control character, the
// version and each --keep version text, the signature 128 hexadecimal
// digits. --uninstall takes --root and one of --keep-user-data and
// --remove-user-data at most.
SetupArguments ParseSetupArguments(const std::vector<std::string>& arguments);

// The archive's entries against the rules: exit 0 when they pass, else 3.
int CheckPackageEntries(std::string_view package, std::string* why);

// Why the complete version folder `folder` does not hold exactly
// `package` (its identity, its digest list, its files and their modes);
// empty when it does.
std::string FolderMismatch(const std::string& folder, std::string_view package);

// The exclusive flock on R/setup.lock, the file made 0600 (an older one of
// this user's made so, another user's replaced). None with `held` when
// another setup holds it, else with the failed call in `detail`.
std::optional<posix::UniqueFd> LockInstallRoot(const std::string& root, bool* held, std::string* detail);

// A version folder taken away: its ".complete" first, so that whatever is
// left of it when setup is stopped half-way is never a complete version.
void RemoveVersionFolder(const std::string& path);

// The processes of this user started from a program under `root` (their
// /proc/PID/exe), this one left out: pid and program path.
std::vector<std::pair<pid_t, std::string>> ProgramsRunningFrom(const std::string& root);

// The whole install from the package's bytes (the map of a sealed copy).
int RunSetup(const SetupOptions& options, std::string_view package, const InstallationSettings& settings,
             UpdaterLog& log, ServiceControlManager& control);

// What the uninstall asks and tells its user.
struct UninstallDialog {
  // True: remove the user's data as well. Asked only without
  // --keep-user-data or --remove-user-data.
  std::function<bool()> remove_user_data;
  std::function<void(const std::string&)> say;
  // Removes the local store's key from the user's keyring; false when it
  // cannot.
  std::function<bool()> forget_store_key;
};

// Takes the install of `options.root` away: the running check (exit 7
// while a program of the root runs; the update service is stopped first),
// the service's unit (stopped, disabled, removed), the program files and
// the launcher, the menu entry and icon, the updater's state and downloads,
// and, when the user says so, the user's data (sign-in, settings, history,
// recordings, logs, the store's key). 0 when it is gone; 1 when the root is
// not an install root; 4 when something could not be removed; 5 while
// another setup runs.
int RunUninstall(const UninstallOptions& options, ServiceControlManager& control, const UninstallDialog& dialog);

}  // namespace ovelin::updater
