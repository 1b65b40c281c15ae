#pragma once
// The enterprise release's "manifest.json": the package is accepted only as
// the manifest names it, and the manifest only when it names this product,
// the install type "enterprise", the requested version, the product's
// upgrade code and a package inside that version's release folder.
#include <cstdint>
#include <string>
#include <string_view>

#include "updater/layout/install_layout.h"

namespace ovelin::updater {

struct InstallationSettings;

struct ReleaseManifest {
  bool ok = false;
  std::string url;
  // 64 lower-case hexadecimal digits.
  std::string sha256;
  std::uint64_t size_bytes = 0;
  // The failure code when not ok.
  std::string error;
};

inline constexpr std::uint64_t kLargestEnterprisePackage = 2147483648ULL;

// `storage_base` is the run's base (StorageBaseForRun).
ReleaseManifest ParseReleaseManifest(std::string_view text, const AppVersion& requested,
                                     const InstallationSettings& settings, std::string_view storage_base);

}  // namespace ovelin::updater
