/*
 * Gathers the values compiled into the updater and settles which storage base a run uses. The
 * settings are built once, with the key text copied out of the slot, and handed out by reference
 * after that; SigningKeyWarning turns their key into a log text. StorageBaseForRun takes an
 * override only when IsLoopbackOrigin accepts it and otherwise returns the built base.
 */
#include "updater/policy/installation_settings.h"

#include "updater/policy/signing_key.h"

namespace ovelin::updater {

// Copies byte by byte because std::string has no constructor for volatile characters. It stops at
// the first zero byte or after 64 digits, so a field without a terminator is not read past its
// end.
std::string SigningKeyFromSlot(const volatile SigningKeySlot& slot) {
  std::string key;
  for (std::size_t i = 0; i + 1 < sizeof slot.key_hex && slot.key_hex[i] != '\0'; ++i) key += slot.key_hex[i];
  return key;
}

const InstallationSettings& BuiltInstallationSettings() {
  // The initialisers fill the struct by position, and all are strings, so a swapped pair would
  // still compile.
  static const InstallationSettings settings{
      OVELIN_UPDATER_PRODUCT_ID,        OVELIN_UPDATER_UPGRADE_CODE,      OVELIN_UPDATER_STORAGE_BASE,
      OVELIN_UPDATER_INSTALLERS_BUCKET, OVELIN_UPDATER_ENTERPRISE_BUCKET, SigningKeyFromSlot(kSigningKeySlot),
  };
  return settings;
}

std::string SigningKeyWarning(const InstallationSettings& settings) {
  if (settings.signing_public_key_hex.empty()) {
    return "this build trusts no signing key (it was configured without UPDATE_SIGNING_PUBLIC_KEY): every update "
           "is refused";
  }
  if (settings.signing_public_key_hex == OVELIN_UPDATER_DEVELOPMENT_PUBLIC_KEY) {
    return "this build trusts the development signing key, whose private half is public "
           "(UPDATER_TRUST_DEVELOPMENT_KEY): not a build to give users";
  }
  return {};
}

bool IsLoopbackOrigin(std::string_view origin) {
  std::string_view rest;
  if (origin.starts_with("http://")) {
    rest = origin.substr(7);
  } else if (origin.starts_with("https://")) {
    rest = origin.substr(8);
  } else {
    return false;
  }
  std::string_view port;
  for (const std::string_view host : {std::string_view("127.0.0.1:"), std::string_view("localhost:"),
                                      std::string_view("[::1]:")}) {
    if (rest.starts_with(host)) {
      port = rest.substr(host.size());
      break;
    }
  }
  // Also refuses a host that matched none of the forms, since `port` then stays empty. Five digits
  // keep `value` at 99999 or less, so it can't overflow.
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value > 0 && value <= 65535;
}

std::string StorageBaseForRun(const std::optional<std::string>& override_value, const std::string& built_base,
                              const std::function<void(const std::string&)>& refused) {
  if (!override_value) return built_base;
  std::string origin = *override_value;
  if (origin.ends_with('/')) origin.pop_back();
  if (!IsLoopbackOrigin(origin)) {
    if (refused) {
      refused("OVELIN_BACKEND_BASE_URL refused (only a loopback http:// or https:// origin with a port is used); "
              "using the built-in storage");
    }
    return built_base;
  }
  return origin + "/";
}

}  // namespace ovelin::updater
