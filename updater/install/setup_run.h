#pragma once
// The setup program's work: install one verified package as a version
// folder of an install root and point "current" at it.
//
//   ovelin_dareduziv_setup --root R --version V --signature HEX --keep RUNNING --log L
//   (the package open on descriptor 3, never opened by name)
//
// Under an exclusive flock on R/setup.lock the package is verified again,
// its entries checked (regular files and folders only, relative, no "..",
// no set-id bits, at most 100,000), unpacked into R/app/.incoming-V-PID with
// every file and folder fsynced, and renamed over R/app/V; then
// R/app/V/.complete is written, then the product's files outside the folder
// (updater/install/setup_product.h), then "current" ("V\n"); version folders
// other than V, the previous current one and RUNNING are removed last. A
// complete R/app/V is only pointed at. Until "current" is written nothing
// points at V: a failed step leaves the version that ran before.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/install/setup_product.h"
#include "updater/layout/install_layout.h"

namespace ovelin::updater {

struct InstallationSettings;
class UpdaterLog;

enum SetupExit : int {
  kSetupInstalled = 0,
  kSetupBadArguments = 1,
  kSetupNotVerified = 2,
  kSetupBadArchive = 3,
  kSetupWriteFailed = 4,
  kSetupLockHeld = 5,
};

inline constexpr int kSetupPackageDescriptor = 3;
inline constexpr std::size_t kSetupMaxEntries = 100000;

struct SetupOptions {
  std::string root;
  AppVersion version;
  // The package's 64 signature bytes.
  std::string signature;
  std::optional<AppVersion> keep;
  std::string log_path;
  // Where the unit, the icon and the desktop entry go.
  ProductFolders product;
};

struct SetupArguments {
  std::optional<SetupOptions> options;
  std::string error;
};

// Every option once with its value; --keep optional. The root must be an
// absolute path without a control character, the version and --keep version text, the signature 128
// hexadecimal digits.
SetupArguments ParseSetupArguments(const std::vector<std::string>& arguments);

// The archive's entries against the rules: exit 0 when they pass, else 3.
int CheckPackageEntries(std::string_view package, std::string* why);

// The whole install from the package's bytes (a read-only map of the
// descriptor the caller holds).
int RunSetup(const SetupOptions& options, std::string_view package, const InstallationSettings& settings,
             UpdaterLog& log);

}  // namespace ovelin::updater
