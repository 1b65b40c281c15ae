#pragma once
// The values that prove a package or a download address to be the maker's
// own. They are fixed when the updater is built (CMake settings) and read
// from no file or argument; they are compared byte for byte where used.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ovelin::updater {

struct InstallationSettings {
  // A short ASCII name of the product (package.json and the manifest).
  std::string product_id;
  // 36-character GUID text, no braces.
  std::string upgrade_code;
  // The object store's origin followed by "/" ("https://host/").
  std::string storage_base;
  std::string installers_bucket;
  std::string enterprise_bucket;
  // 64 hexadecimal digits of the Ed25519 public key packages are signed
  // for; empty when the build has none (policy/signing_key.h).
  std::string signing_public_key_hex;
};

// The build's settings.
const InstallationSettings& BuiltInstallationSettings();

// What a log should say about the settings' key: empty for a release key;
// a build that trusts none refuses every update, and one that trusts the
// development key (whose private half is public) is not for users.
std::string SigningKeyWarning(const InstallationSettings& settings);

// The storage base for this run: a loopback origin named by
// OVELIN_BACKEND_BASE_URL ("http://127.0.0.1:PORT", "https://localhost:PORT"
// or "[::1]", with a port and nothing after it) makes the base that text +
// "/"; any other value is refused (`refused` is told) and the built base
// stays.
std::string StorageBaseForRun(const std::optional<std::string>& override_value, const std::string& built_base,
                              const std::function<void(const std::string&)>& refused);

// True for an origin of the loopback form above.
bool IsLoopbackOrigin(std::string_view origin);

}  // namespace ovelin::updater
